#pragma once

#include <QColor>
#include <QFrame>

// A small square lamp of the motion windows; the mask lamps are clicked.
class TLampShape : public QFrame {
    Q_OBJECT
public:
    static inline const QColor Grey{197, 197, 197};
    static inline const QColor Silver{192, 192, 192};

    TLampShape(QWidget* parent, const QString& name, const QColor& colour = Silver);

    QColor Colour() const { return FColour; }
    void SetColour(const QColor& colour);
    // Yellow: the bit it shows is set.
    bool IsOn() const { return FColour == Qt::yellow; }

signals:
    void Pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor FColour;
};
