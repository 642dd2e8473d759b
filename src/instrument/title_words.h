// The words of column titles and head lines: which role a title names, in the languages that
// instrument software writes, and which tokens are units. Not part of the room's interface.
#pragma once

#include <string>
#include <string_view>

namespace zk::instrument {

enum class Role { kTemperature, kChange, kTime };

// The title (names and units, UTF-8) names the role, and is not excluded from it: a nominal, set
// or programme temperature is no measured temperature; a derivative, a rate or a coefficient is
// no change and no time; a date is no time.
bool TitleSays(Role role, std::string_view title);
// The title names some role.
bool TitleRoleHint(std::string_view title);

// A folded word (lower case, accents dropped) that names a change of length: "change",
// "Längenänderung", "dilatation", "dL"...; NamesAChange also takes "length" and its translations,
// as in "change in length".
bool NamesAChangeOfLength(std::string_view folded);
bool NamesAChange(std::string_view folded);
// Millimetres per unit of a folded length word (um, micron, mm, nm, cm, m); 0 for none.
double LengthUnitMm(std::string_view folded);
// A folded word that is the key of a sample length.
bool IsLengthKey(std::string_view folded);
// A token of a units row: s, °C, K, %, µm, mm/m, 1E-6, kN, "-"..., in brackets or not.
bool IsUnitToken(std::string_view token);
// A time unit word (folded): its seconds, or 0 when it is none.
double TimeUnitSeconds(std::string_view folded);

}  // namespace zk::instrument
