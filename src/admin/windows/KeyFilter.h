#pragma once

#include <QKeyEvent>

// A printable character that a field's key filter refuses; keys without text
// (arrows, deletion, shortcuts) always pass.
inline bool RefusedKey(const QKeyEvent* key, bool (*accepts)(char)) {
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    const char16_t c = text[0].unicode();
    return c > 0x7F || !accepts(static_cast<char>(c));
}

// A key that types one printable character.
inline bool TypesCharacter(const QKeyEvent* key) {
    const QString text = key->text();
    return text.size() == 1 && text[0].isPrint() &&
           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}
