#pragma once

class QLineEdit;

// Keeps a MAC field in the form "0xHH 0xHH 0xHH 0xHH 0xHH 0xHH" while the
// operator types, the caret where the rule puts it (NormaliseMacText).
void RepairMacWhileTyping(QLineEdit* edit);
