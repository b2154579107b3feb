/*
 * Builds the panel of command buttons and value fields and turns a press into a command. The
 * constructor lays out two grid columns from the helpers Label, Heading, Edit, Glyph and Row, and
 * translate fills in the captions the helpers registered in FTexts. A press goes through Press,
 * which gathers the fields with Values and the lamps with MaskByte and WaitByte, has
 * ComposePanelCommand build the command and hands it to Sink. The same widgets exist for both
 * kinds of window; direct control only hides the program editor's own, so Values and SetValues
 * work alike in both.
 */
#include "motion/windows/CommandPanel.h"

#include "base/Lang.h"
#include "motion/windows/LampShape.h"
#include "ui/Buttons.h"
#include "ui/LangText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::string Std(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void Put(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

// Lamp i gives bit i, lamp 0 being the lowest: with lamps 0 and 3 on the byte is 1 + 8 = 9.
std::uint8_t Bits(const std::array<TLampShape*, 8>& lamps) {
    std::uint8_t byte = 0;
    for (std::size_t i = 0; i < lamps.size(); ++i)
        if (lamps[i]->IsOn())
            byte = static_cast<std::uint8_t>(byte | (1u << i));
    return byte;
}

// Two radio buttons that exclude each other only among themselves.
QWidget* RadioPair(QWidget* owner, QRadioButton*& first, const char* firstName,
                   QRadioButton*& second, const char* secondName) {
    // Qt makes radio buttons with the same parent exclude each other, so each pair needs a box of
    // its own. Placed directly on the panel, the direction and the Inc/Abs choice would form a
    // single group with one button checked in all.
    auto* box = new QWidget(owner);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    first = new QRadioButton(box);
    first->setObjectName(QString::fromUtf8(firstName));
    second = new QRadioButton(box);
    second->setObjectName(QString::fromUtf8(secondName));
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch();
    // A pair starts with its first button checked, so one of the two is checked from the
    // beginning.
    first->setChecked(true);
    return box;
}

} // namespace

// The width is measured in bold, so the caption fits when drawn bold, plus 24 pixels of margin.
// With `least` 125, a caption 90 wide gives 114 and the button stays at 125, while one 110 wide
// gives 134.
void FitCaption(TWhiteButton* button, int least) {
    QFont bold = button->font();
    bold.setBold(true);
    button->setFixedWidth(
        std::max(least, QFontMetrics(bold).horizontalAdvance(button->Caption()) + 24));
}

TCommandPanel::TCommandPanel(QWidget* parent, TPanelWindow window)
    : QFrame(parent), FWindow(window) {
    setObjectName(QStringLiteral("PanelCommands"));
    const bool editor = window == TPanelWindow::ProgramEditor;
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(4, 4, 4, 4);
    auto* left = new QGridLayout();
    auto* right = new QGridLayout();
    for (QGridLayout* grid : {left, right}) {
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        grid->setColumnStretch(0, 1);
        columns->addLayout(grid, 1);
    }
    // Puts a widget across all three columns of a new row below those the grid already has.
    // Headings and rows are both appended this way, so the order of the calls in this constructor
    // is the order on the screen.
    const auto heading = [](QGridLayout* grid, QWidget* widget) {
        grid->addWidget(widget, grid->rowCount(), 0, 1, 3);
    };

    // The fields are made before any row, since Row and the layout calls below take them as ready
    // pointers. They are children of the panel from the start and are only placed later.
    EditSpeedLimitMin = Edit("EditSpeedLimitMin", "100");
    EditSpeedLimitMax = Edit("EditSpeedLimitMax", "15600");
    EditFullStepSpeed = Edit("EditFullStepSpeed", "15600");
    EditAccel = Edit("EditAccel", "59000");
    EditDecel = Edit("EditDecel", "59000");
    EditConstantMoveSpeed = Edit("EditConstantMoveSpeed", "10000");
    EditMoveSteps = Edit("EditMoveSteps", "4194303");
    EditShortestWay = Edit("EditShortestWay", "4194303");
    EditPause = Edit("EditPause", "4194303");
    EditZeroSearchSpeed = Edit("EditZeroSearchSpeed", "15600");
    EditSignal = Edit("EditSignal", "1");
    EditWaitSignal = Edit("EditWaitSignal", "0");
    EditExtProgNum = Edit("EditExtProgNum", "1");
    EditProgCommandNum = Edit("EditProgCommandNum", "255");
    EditGoToCommandInput = Edit("EditGoToCommandInput", "0");
    EditLoopCommandsNum = Edit("EditLoopCommandsNum", "1023");
    EditLoopTimesNum = Edit("EditLoopTimesNum", "1023");

    // Left column: speeds, motion, zero position.
    heading(left, Heading(50));
    Row(left, Label({51}), EditSpeedLimitMin, TPanelButton::MinSpeed, "BtnMinSpeed");
    Row(left, Label({52}), EditSpeedLimitMax, TPanelButton::MaxSpeed, "BtnMaxSpeed");
    Row(left, Label({55}), EditFullStepSpeed, TPanelButton::FullStepSpeed, "BtnFullStepSpeed");
    Row(left, Label({53}), EditAccel, TPanelButton::Acceleration, "BtnAcceleration");
    Row(left, Label({54}), EditDecel, TPanelButton::Deceleration, "BtnDeceleration");
    heading(left, Heading(56));
    heading(left, RadioPair(this, RBtnForward, "RBtnForward", RBtnBackward, "RBtnBackward"));
    // Radio buttons do not come from Label, so they are registered here by hand; without an entry
    // in FTexts translate would leave them with no caption.
    FTexts.push_back({RBtnForward, {60}, ""});
    FTexts.push_back({RBtnBackward, {61}, ""});
    // Two text numbers make one caption: text 57, a blank and text 84.
    Row(left, Label({57, 84}), EditConstantMoveSpeed, TPanelButton::ConstantMove,
        "BtnConstantMove");
    heading(left, RadioPair(this, RBtnInc, "RBtnInc", RBtnAbs, "RBtnAbs"));
    FTexts.push_back({RBtnInc, {82}, ""});
    FTexts.push_back({RBtnAbs, {81}, ""});
    Row(left, Label({58}), EditMoveSteps, TPanelButton::MoveSteps, "BtnMoveSteps");
    Row(left, Label({59}), EditShortestWay, TPanelButton::MoveShortestWay, "BtnMoveShortestWay");
    Row(left, Label({62, 83}), EditPause, TPanelButton::SetPause, "BtnSetPause", true);
    heading(left, Heading(63, true));
    // A null field makes a row of caption and button only, for a command that takes no value from
    // a field.
    Row(left, Label({65}), nullptr, TPanelButton::GoHome, "BtnGoHome");
    Row(left, Label({67}), nullptr, TPanelButton::ResetPosition, "BtnResetPosition");
    Row(left, Label({69, 84}), EditZeroSearchSpeed, TPanelButton::SearchZeroPosition,
        "BtnSearchZeroPosition");
    // The stretch goes to an empty row after the last and takes up the spare height, which keeps
    // the rows together at the top. It also counts as a row from then on, so further rows must be
    // added before this line.
    left->setRowStretch(left->rowCount(), 1);

    // Right column: label, signals, stop, inputs, and the editor's commands.
    heading(right, Heading(64, true));
    Row(right, Label({66}), nullptr, TPanelButton::GoMark, "BtnGoMark");
    Row(right, Label({68}), nullptr, TPanelButton::SearchMark, "BtnSearchMark");
    Row(right, Label({70}), EditSignal, TPanelButton::MoveTillSignal, "BtnMoveTillSignal");
    Row(right, Label({71}), EditWaitSignal, TPanelButton::WaitSignal, "BtnWaitSignal");

    heading(right, Heading(72));
    auto* stops = new QWidget(this);
    auto* stopLayout = new QHBoxLayout(stops);
    stopLayout->setContentsMargins(0, 0, 0, 0);
    BtnSoftStop = new TWhiteButton(stops, 125, 28, 0, 0);
    BtnSoftStop->setObjectName(QStringLiteral("BtnSoftStop"));
    BtnSoftStop->setFixedHeight(28);
    // The stop buttons are TWhiteButtons and report through BtnProc instead of the clicked signal
    // that Glyph connects, but they end in the same Press.
    BtnSoftStop->BtnProc = [this] { Press(TPanelButton::SoftStop); };
    BtnHardStop = new TWhiteButton(stops, 125, 28, 0, 0);
    BtnHardStop->setObjectName(QStringLiteral("BtnHardStop"));
    BtnHardStop->setFixedHeight(28);
    BtnHardStop->BtnProc = [this] { Press(TPanelButton::HardStop); };
    stopLayout->addWidget(BtnSoftStop);
    stopLayout->addWidget(BtnHardStop);
    stopLayout->addStretch();
    heading(right, stops);
    // As with RadioPair, the separate parent keeps these two buttons exclusive only between
    // themselves; this pair is stacked vertically, so it is built here.
    auto* phases = new QWidget(this);
    auto* phaseLayout = new QVBoxLayout(phases);
    phaseLayout->setContentsMargins(0, 0, 0, 0);
    rBtnPhasesEnergized = new QRadioButton(phases);
    rBtnPhasesEnergized->setObjectName(QStringLiteral("rBtnPhasesEnergized"));
    rBtnPhasesDeEnergized = new QRadioButton(phases);
    rBtnPhasesDeEnergized->setObjectName(QStringLiteral("rBtnPhasesDeEnergized"));
    rBtnPhasesEnergized->setChecked(true);
    phaseLayout->addWidget(rBtnPhasesEnergized);
    phaseLayout->addWidget(rBtnPhasesDeEnergized);
    FTexts.push_back({rBtnPhasesEnergized, {75}, ""});
    FTexts.push_back({rBtnPhasesDeEnergized, {76}, ""});
    heading(right, phases);

    // Inputs: the SM lamps are clicked; State, Mask and Wait show the controller.
    heading(right, Heading(77));
    auto* inputs = new QWidget(this);
    inputs->setObjectName(QStringLiteral("PanelInputs"));
    auto* lamps = new QGridLayout(inputs);
    lamps->setContentsMargins(0, 0, 0, 0);
    lamps->setHorizontalSpacing(4);
    lamps->setVerticalSpacing(3);
    for (int bit = 0; bit < 8; ++bit) {
        auto* number = new QLabel(QString::number(bit), inputs);
        number->setAlignment(Qt::AlignCenter);
        // Grid column 0 is kept for the captions, so bit 0 stands in column 1 and bit 7 in column
        // 8. Column 9 holds the SetMaskWait button and column 10 the stretch.
        lamps->addWidget(number, 0, bit + 1);
    }
    // Fills one array of eight lamps and names them by bit, such as ShpState0 to ShpState7.
    // MaskByte and WaitByte read these arrays, so each must be filled completely before a button
    // can be pressed.
    const auto lampRow = [&](int row, QLabel* caption, std::array<TLampShape*, 8>& row8,
                             const char* name) {
        lamps->addWidget(caption, row, 0);
        for (int bit = 0; bit < 8; ++bit) {
            row8[static_cast<std::size_t>(bit)] =
                new TLampShape(inputs, QString::fromUtf8(name) + QString::number(bit));
            lamps->addWidget(row8[static_cast<std::size_t>(bit)], row, bit + 1, Qt::AlignCenter);
        }
    };
    lampRow(1, new QLabel(QStringLiteral("SM"), inputs), ShpSetMask, "ShpSetMask");
    lampRow(2, Label({78}), ShpState, "ShpState");
    lampRow(3, Label({79}), ShpGetMask, "ShpGetMask");
    lampRow(4, new QLabel(QStringLiteral("Wait:"), inputs), ShpWait, "ShpWait");
    lamps->addWidget(Glyph(TPanelButton::SetMaskWait, "BtnSetMaskWait"), 1, 9);
    lamps->setColumnStretch(10, 1);
    // Only the SM lamps react to a click. The lamp is captured by value because the loop variable
    // is gone by the time it is pressed.
    for (TLampShape* lamp : ShpSetMask)
        connect(lamp, &TLampShape::Pressed, this, [this, lamp] { ShpMaskWaitMouseDown(lamp); });
    heading(right, inputs);

    // The program editor's own commands.
    QLabel* additional = Heading(95);
    // Widgets placed without Row have to be shown or hidden here by hand; Row does the same for
    // its own through editorOnly.
    additional->setVisible(editor);
    heading(right, additional);
    Row(right, Label({96, 98}), EditExtProgNum, TPanelButton::CallProgram, "BtnCallProgram", true);
    Row(right, Label({97, 99}), EditProgCommandNum, TPanelButton::GoToProg, "BtnGoToProg", true);
    ChbxGoToCommandInput = new QCheckBox(this);
    ChbxGoToCommandInput->setObjectName(QStringLiteral("ChbxGoToCommandInput"));
    FTexts.push_back({ChbxGoToCommandInput, {100}, ""});
    // The row number is taken once, before the first addWidget: that call makes the grid grow, and
    // a second rowCount() would put the field one row lower than its check box.
    const int ifRow = right->rowCount();
    right->addWidget(ChbxGoToCommandInput, ifRow, 0);
    right->addWidget(EditGoToCommandInput, ifRow, 1);
    ChbxGoToCommandInput->setVisible(editor);
    EditGoToCommandInput->setVisible(editor);
    Row(right, Label({101, 102}), EditLoopCommandsNum, TPanelButton::LoopProgram, "BtnLoopProgram",
        true);
    const int timesRow = right->rowCount();
    QLabel* times = Label({103});
    right->addWidget(times, timesRow, 0, Qt::AlignRight);
    right->addWidget(EditLoopTimesNum, timesRow, 1);
    times->setVisible(editor);
    EditLoopTimesNum->setVisible(editor);
    Row(right, Label({104}), nullptr, TPanelButton::ReturnProgram, "BtnReturnProgram", true);
    Row(right, Label({105}), nullptr, TPanelButton::StepClock, "BtnStepClock", true);
    // Both relay rows use text 94 and differ only in the suffix, which is added as it stands in
    // every language.
    Row(right, Label({94}, " ON"), nullptr, TPanelButton::RelayOn, "BtnRelayOn", true);
    Row(right, Label({94}, " OFF"), nullptr, TPanelButton::RelayOff, "BtnRelayOff", true);
    right->setRowStretch(right->rowCount(), 1);

    // Must come last: it walks FTexts and uses both stop buttons, so all of them have to exist.
    // Until this call the captions are empty.
    translate();
}

// The label is created empty and only registered with its text numbers. Its caption comes from
// translate, now and at each later change of language.
QLabel* TCommandPanel::Label(const std::vector<int>& texts, const char* suffix) {
    auto* label = new QLabel(this);
    label->setWordWrap(false);
    FTexts.push_back({label, texts, suffix});
    return label;
}

QLabel* TCommandPanel::Heading(int text, bool darkRed) {
    QLabel* label = Label({text});
    label->setStyleSheet(darkRed ? QStringLiteral("font-weight: bold; color: rgb(144, 11, 0);")
                                 : QStringLiteral("font-weight: bold;"));
    return label;
}

// The text is only the starting value. The field puts no check on what is typed, which goes as it
// is through Values to ComposePanelCommand.
QLineEdit* TCommandPanel::Edit(const char* name, const char* text) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), this);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setFrame(false);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    edit->setFont(font);
    edit->setFixedWidth(70);
    return edit;
}

QAbstractButton* TCommandPanel::Glyph(TPanelButton button, const char* name) {
    auto* glyph = new QToolButton(this);
    glyph->setObjectName(QString::fromUtf8(name));
    glyph->setArrowType(Qt::RightArrow);
    glyph->setFixedSize(24, 20);
    // The button's value is captured by copy, so each arrow keeps the command it was made for, and
    // one handler serves them all.
    connect(glyph, &QToolButton::clicked, this, [this, button] { Press(button); });
    FButtons[button] = glyph;
    return glyph;
}

void TCommandPanel::Row(QGridLayout* grid, QLabel* label, QLineEdit* edit, TPanelButton button,
                        const char* name, bool editorOnly) {
    // Read before anything is added, so that caption, field and arrow share one row.
    const int row = grid->rowCount();
    QAbstractButton* glyph = Glyph(button, name);
    grid->addWidget(label, row, 0);
    if (edit)
        grid->addWidget(edit, row, 1);
    grid->addWidget(glyph, row, 2);
    // The widgets are hidden, not left out: Values and SetValues use their pointers in both
    // windows. Hidden widgets take no room in the layout.
    if (editorOnly && FWindow == TPanelWindow::DirectControl) {
        label->hide();
        glyph->hide();
        if (edit)
            edit->hide();
    }
}

void TCommandPanel::translate() {
    // An entry is either a label or some kind of button, and the cast that succeeds decides how
    // its text is set. A caption is its texts joined by blanks, then the suffix: {94} with " ON"
    // gives text 94 followed by ON.
    for (const TText& text : FTexts) {
        QStringList parts;
        for (int index : text.Texts)
            parts << Text(index);
        const QString caption = parts.join(QLatin1Char(' ')) + QString::fromUtf8(text.Suffix);
        if (auto* label = qobject_cast<QLabel*>(text.Widget))
            label->setText(caption);
        else if (auto* button = qobject_cast<QAbstractButton*>(text.Widget))
            button->setText(caption);
    }
    // The stop buttons stay out of FTexts because they take their text through SetCaption and need
    // a new width with it. FitCaption measures the caption, so it has to follow SetCaption.
    for (const auto& [button, text] : {std::pair{BtnSoftStop, 73}, std::pair{BtnHardStop, 74}}) {
        button->SetCaption(Text(text));
        FitCaption(button, 125);
    }
}

// The command is composed from the fields and lamps as they are at the moment of the press. When
// none results, or no Sink is set, the press does nothing. Sink's second argument is false for
// SetMaskWait alone and true for the other buttons.
void TCommandPanel::Press(TPanelButton button) {
    const auto command = ComposePanelCommand(button, Values(), MaskByte(), WaitByte());
    if (command && Sink)
        Sink(*command, button != TPanelButton::SetMaskWait);
}

std::uint8_t TCommandPanel::MaskByte() const {
    return Bits(ShpSetMask);
}

std::uint8_t TCommandPanel::WaitByte() const {
    return Bits(ShpWait);
}

void TCommandPanel::ShpMaskWaitMouseDown(TLampShape* lamp) {
    // A silver or grey lamp turns yellow, and one that is on turns grey. A clicked lamp therefore
    // never goes back to silver, and any other colour that does not count as on is left alone.
    const QColor colour = lamp->Colour();
    if (colour == TLampShape::Silver || colour == TLampShape::Grey)
        lamp->SetColour(Qt::yellow);
    else if (lamp->IsOn())
        lamp->SetColour(TLampShape::Grey);
}

// The counterpart of SetValues: a field added to one belongs in the other too, or it is lost when
// values are carried over. The lamps are not part of the values; Press passes their bytes
// separately.
TCommandPanelValues TCommandPanel::Values() const {
    TCommandPanelValues values;
    values.EditSpeedLimitMin = Std(EditSpeedLimitMin);
    values.EditSpeedLimitMax = Std(EditSpeedLimitMax);
    values.EditFullStepSpeed = Std(EditFullStepSpeed);
    values.EditAccel = Std(EditAccel);
    values.EditDecel = Std(EditDecel);
    values.EditConstantMoveSpeed = Std(EditConstantMoveSpeed);
    values.EditMoveSteps = Std(EditMoveSteps);
    values.RBtnInc = RBtnInc->isChecked();
    values.EditShortestWay = Std(EditShortestWay);
    values.EditPause = Std(EditPause);
    values.RBtnForward = RBtnForward->isChecked();
    values.EditZeroSearchSpeed = Std(EditZeroSearchSpeed);
    values.EditSignal = Std(EditSignal);
    values.EditWaitSignal = Std(EditWaitSignal);
    values.rBtnPhasesEnergized = rBtnPhasesEnergized->isChecked();
    values.EditExtProgNum = Std(EditExtProgNum);
    values.EditProgCommandNum = Std(EditProgCommandNum);
    values.EditLoopCommandsNum = Std(EditLoopCommandsNum);
    values.EditLoopTimesNum = Std(EditLoopTimesNum);
    values.ChbxGoToCommandInput = ChbxGoToCommandInput->isChecked();
    values.EditGoToCommandInput = Std(EditGoToCommandInput);
    return values;
}

// For each radio pair the button to be chosen is checked and Qt clears its partner. Unchecking the
// current one instead would have no effect, as Qt keeps one button of an exclusive group checked.
// Nothing is sent to Sink from here.
void TCommandPanel::SetValues(const TCommandPanelValues& values) {
    Put(EditSpeedLimitMin, values.EditSpeedLimitMin);
    Put(EditSpeedLimitMax, values.EditSpeedLimitMax);
    Put(EditFullStepSpeed, values.EditFullStepSpeed);
    Put(EditAccel, values.EditAccel);
    Put(EditDecel, values.EditDecel);
    Put(EditConstantMoveSpeed, values.EditConstantMoveSpeed);
    Put(EditMoveSteps, values.EditMoveSteps);
    (values.RBtnInc ? RBtnInc : RBtnAbs)->setChecked(true);
    Put(EditShortestWay, values.EditShortestWay);
    Put(EditPause, values.EditPause);
    (values.RBtnForward ? RBtnForward : RBtnBackward)->setChecked(true);
    Put(EditZeroSearchSpeed, values.EditZeroSearchSpeed);
    Put(EditSignal, values.EditSignal);
    Put(EditWaitSignal, values.EditWaitSignal);
    (values.rBtnPhasesEnergized ? rBtnPhasesEnergized : rBtnPhasesDeEnergized)->setChecked(true);
    Put(EditExtProgNum, values.EditExtProgNum);
    Put(EditProgCommandNum, values.EditProgCommandNum);
    Put(EditLoopCommandsNum, values.EditLoopCommandsNum);
    Put(EditLoopTimesNum, values.EditLoopTimesNum);
    ChbxGoToCommandInput->setChecked(values.ChbxGoToCommandInput);
    Put(EditGoToCommandInput, values.EditGoToCommandInput);
}
