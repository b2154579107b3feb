#pragma once

#include <string>
#include <string_view>
#include <vector>

// The item texts of the motor lists of the parameters window and of the
// SET_MODE dialog; an item's index is the code of the state word field.
inline constexpr int MicrosteppingItemCount = 8;
inline constexpr int RatedCurrentItemCount = 44;
inline constexpr int StopCurrentItemCount = 4;
inline constexpr int MotorTypeItemCount = 40;

// label ({140}) + ": 1", ": 1/2" ... ": 1/128".
std::vector<std::string> MicrosteppingItems(std::string_view label);
// label ({142}) + ": " + i x 0.1 + "A" for i = 0..43 ("0A", "0.1A", "1A", "4.3A").
std::vector<std::string> RatedCurrentItems(std::string_view label, char decimalSeparator);
// label ({143}) + " 25%", " 50%", " 75%", " 100%".
std::vector<std::string> StopCurrentItems(std::string_view label);
// "0)   NO MOTOR", then 39 motor models: number, ")", blanks, designation,
// step angle, and "(p)" or "(s)" for the parallel or series winding of an
// eight-lead motor.
std::vector<std::string> MotorTypeItems();
