/*
 * Builds the item texts of the four motor lists, each as a vector whose positions are the codes.
 * The order of the items therefore carries meaning: moving one changes what a stored code stands
 * for. The motor list comes from a constant table with one extra item in front, while the others
 * combine the caller's label with fixed or computed endings.
 */
#include "devices/MotorTexts.h"

#include <iterator>

namespace {

// A row's place in MotorModels, counted from 1, is its code, so a row added in the middle
// renumbers the ones after it.
struct TMotorModel {
    const char* Designation;
    const char* StepAngle;
    const char* Winding; // "", "(p)" or "(s)"
};

// Our own generic designations: frame size in mm, body length in mm, rated
// phase current in tenths of an ampere.
constexpr TMotorModel MotorModels[] = {
    {"XS20-30-06", "1.8 deg", ""},     {"XS20-38-08", "1.8 deg", ""},
    {"XS28-32-07", "1.8 deg", ""},     {"XS28-45-10", "1.8 deg", ""},
    {"XS28-51-12", "1.8 deg", ""},     {"XS35-26-06", "1.8 deg", ""},
    {"XS35-36-10", "1.8 deg", ""},     {"XS42-34-13", "1.8 deg", ""},
    {"XS42-40-17", "1.8 deg", ""},     {"XS42-48-17", "1.8 deg", ""},
    {"XS42-48-20", "0.9 deg", ""},     {"XS42-60-25", "1.8 deg", ""},
    {"XS42-40-12", "0.9 deg", ""},     {"XS57-41-10", "1.8 deg", ""},
    {"XS57-56-28", "1.8 deg", ""},     {"XS57-56-14", "1.8 deg", "(p)"},
    {"XS57-56-14", "1.8 deg", "(s)"},  {"XS57-76-30", "1.8 deg", ""},
    {"XS57-76-20", "1.8 deg", "(p)"},  {"XS57-76-20", "1.8 deg", "(s)"},
    {"XS57-56-20", "0.9 deg", ""},     {"XS57-100-40", "1.8 deg", ""},
    {"XS57-112-42", "1.8 deg", ""},    {"XS60-65-30", "1.8 deg", ""},
    {"XS60-88-40", "1.8 deg", ""},     {"XS60-88-28", "1.8 deg", "(p)"},
    {"XS60-88-28", "1.8 deg", "(s)"},  {"XS86-65-28", "1.8 deg", ""},
    {"XS86-80-42", "1.8 deg", ""},     {"XS86-80-30", "1.8 deg", "(p)"},
    {"XS86-80-30", "1.8 deg", "(s)"},  {"XS86-98-42", "1.8 deg", ""},
    {"XS86-118-42", "1.8 deg", ""},    {"XS86-118-30", "1.8 deg", "(p)"},
    {"XS86-118-30", "1.8 deg", "(s)"}, {"XS86-80-35", "0.9 deg", ""},
    {"XS86-127-42", "1.8 deg", ""},    {"XS86-150-42", "1.8 deg", ""},
    {"XS86-156-42", "1.8 deg", "(s)"},
};
// The list has one item more than the table, because code 0 is the item without a motor: 39 rows
// make 40 items.
static_assert(std::size(MotorModels) == MotorTypeItemCount - 1);

} // namespace

std::vector<std::string> MicrosteppingItems(std::string_view label) {
    // Index n stands for a step of 1/2^n: index 3 gives 1/8.
    static constexpr const char* steps[] = {": 1",    ": 1/2",  ": 1/4",  ": 1/8",
                                            ": 1/16", ": 1/32", ": 1/64", ": 1/128"};
    std::vector<std::string> items;
    for (const char* step : steps)
        items.push_back(std::string(label) + step);
    return items;
}

std::vector<std::string> RatedCurrentItems(std::string_view label, char decimalSeparator) {
    std::vector<std::string> items;
    for (int i = 0; i < RatedCurrentItemCount; ++i) {
        // Tenths written from the integer code: 0.1 x 3 is "0.3", never 0.30000000000000004.
        std::string value = std::to_string(i / 10);
        // Whole amperes get no separator or digit: code 30 gives "3A", while code 43 splits into 4
        // and 3 and gives "4.3A".
        if (i % 10 != 0) {
            value += decimalSeparator;
            value += static_cast<char>('0' + i % 10);
        }
        items.push_back(std::string(label) + ": " + value + "A");
    }
    return items;
}

std::vector<std::string> StopCurrentItems(std::string_view label) {
    static constexpr const char* shares[] = {" 25%", " 50%", " 75%", " 100%"};
    std::vector<std::string> items;
    for (const char* share : shares)
        items.push_back(std::string(label) + share);
    return items;
}

std::vector<std::string> MotorTypeItems() {
    std::vector<std::string> items{"0)   NO MOTOR"};
    int number = 1;
    for (const TMotorModel& model : MotorModels) {
        std::string item = std::to_string(number) + ")";
        // Three blanks after a one-digit number and two after a two-digit one make both prefixes
        // five characters long, so the designations start in the same column.
        item += number < 10 ? "   " : "  ";
        item += model.Designation;
        item += ' ';
        item += model.StepAngle;
        // Without this test a model with no winding mark would end in a stray blank. Item 16 has
        // one and reads "16)  XS57-56-14 1.8 deg (p)".
        if (model.Winding[0] != '\0') {
            item += ' ';
            item += model.Winding;
        }
        items.push_back(std::move(item));
        ++number;
    }
    return items;
}
