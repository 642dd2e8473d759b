// Which role a column title names, in English, German, French, Spanish and Portuguese as
// instrument software writes them, and which tokens are units.
#include "instrument/title_words.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/text_parts.h"

namespace zk::instrument {

namespace {

bool Has(std::string_view word, std::string_view part) {
  return word.find(part) != std::string_view::npos;
}

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool NamesATemperature(const Word& w) {
  // temperature, Temperatur, température, temperatura, Probentemperatur; temp and Temp. But
  // tempo, temps and tiempo are the time.
  if (Has(w.folded, "temperat") || w.folded == "temp") return true;
  if (w.text == "T" ||
      (w.text.size() == 2 && w.text[0] == 'T' && w.text[1] >= '0' && w.text[1] <= '9')) {
    return true;
  }
  return w.folded ==
             "\xC2\xB0"
             "c" ||
         w.folded ==
             "\xC2\xB0"
             "f" ||
         w.folded == "degc" || w.folded == "degf" || w.folded == "celsius" ||
         w.folded == "kelvin" || w.folded == "fahrenheit";
}

bool IsNominal(const Word& w) {
  static constexpr std::array<std::string_view, 16> kWords = {
      "nom",  "set",  "setpoint", "target", "program", "programme", "programm", "programmed",
      "prog", "tset", "tsoll",    "tprog",  "tnom",    "demand",    "command",  "vorgabe"};
  const std::string_view f = w.folded;
  return OneOf(f, kWords) || f.starts_with("nomin") || f.starts_with("soll") ||
         f.starts_with("progr") || f.starts_with("consign") || f.starts_with("setpoint") ||
         f.starts_with("vorgabe");
}

bool IsDerivativeOrCoefficient(const Word& w) {
  const std::string_view f = w.folded;
  return f.starts_with("dif") || f.starts_with("deriv") || f.starts_with("ableit") || f == "abl" ||
         Has(f, "coef") || Has(f, "koeff") || f == "alpha" || f == "cte";
}

bool IsRateWord(const Word& w) {
  static constexpr std::array<std::string_view, 7> kWords = {
      "rate", "speed", "vitesse", "velocidad", "velocidade", "taxa", "rampe"};
  const std::string_view f = w.folded;
  return OneOf(f, kWords) || f.ends_with("rate") || f.starts_with("geschw");
}

bool NamesATime(const Word& w) {
  static constexpr std::array<std::string_view, 4> kWords = {"time", "temps", "tiempo", "tempo"};
  return OneOf(w.folded, kWords) || w.folded.ends_with("zeit") || w.text == "t" ||
         TimeUnitSeconds(w.folded) > 0;
}

bool IsPlainUnit(std::string_view f) {
  static constexpr std::array<std::string_view, 52> kUnits = {
      "c",    "f",     "k",    "%",    "um",           "mm",   "nm",       "m",   "cm",
      "ppm",  "n",     "kn",   "mn",   "mpa",          "pa",   "kpa",      "gpa", "bar",
      "mbar", "torr",  "psi",  "v",    "mv",           "uv",   "a",        "ma",  "w",
      "kw",   "mw",    "j",    "kj",   "hz",           "khz",  "-",        "g",   "mg",
      "kg",   "1",     "degc", "degf", "\xE2\x80\xB0", "ohm",  "\xCE\xA9", "l",   "ml",
      "rpm",  "n/mm2", "nmm",  "kgf",  "lbf",          "mmhg", "rad"};
  if (OneOf(f, kUnits) || TimeUnitSeconds(f) > 0 || LengthUnitMm(f) > 0) return true;
  if (Has(f, "\xC2\xB0")) return true;  // °C, °F, and degrees of any other scale
  // Powers of ten: 1e-6, e-6, 10^-6, x10-6.
  std::string_view p = f;
  if (p.starts_with("x")) p.remove_prefix(1);
  if (p.starts_with("10^")) {
    p.remove_prefix(3);
  } else if (p.starts_with("1e") || p.starts_with("10e")) {
    p.remove_prefix(p.find('e') + 1);
  } else if (p.starts_with("e") || p.starts_with("10")) {
    p.remove_prefix(p.starts_with("e") ? 1 : 2);
  } else {
    return false;
  }
  if (p.starts_with("-") || p.starts_with("+")) p.remove_prefix(1);
  return !p.empty() && std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A quantity per time: "K/min", "°C/s", "%/s", "1/s", a derivative "dL/dt" or "dT/min". A name
// before the slash titles the quantity with its unit ("Zeit/s", "t/s", "Time/min", as "T/°C" and
// "dL/µm" are titled): that is the time itself, no rate.
bool IsPerTime(std::string_view title) {
  for (std::size_t at = title.find('/'); at != std::string_view::npos;
       at = title.find('/', at + 1)) {
    const std::vector<Word> after = Words(title.substr(at + 1));
    if (after.empty() || after.front().begin > 2) continue;
    const std::string& f = after.front().folded;
    if (f == "dt") return true;
    if (TimeUnitSeconds(f) == 0) continue;
    // What stands right before the slash, back to a blank or a bracket.
    std::size_t from = at;
    while (from > 0 && !IsBlank(title[from - 1]) && title[from - 1] != '[' &&
           title[from - 1] != '(' && title[from - 1] != '/') {
      --from;
    }
    const std::string before = Folded(title.substr(from, at - from));
    const bool derivative = before.size() == 2 && before[0] == 'd';
    if (before.empty() || derivative || IsPlainUnit(before)) return true;
  }
  return false;
}

}  // namespace

double TimeUnitSeconds(std::string_view f) {
  static constexpr std::array<std::string_view, 15> kSeconds = {
      "s",   "sec",     "secs",     "second",  "seconds",  "sek",  "sekunde", "sekunden",
      "seg", "segundo", "segundos", "seconde", "secondes", "segs", "secondi"};
  static constexpr std::array<std::string_view, 6> kMilli = {
      "ms", "msec", "millisecond", "milliseconds", "millisekunden", "milisegundos"};
  static constexpr std::array<std::string_view, 11> kMinutes = {
      "min",     "mins",    "minute", "minutes", "minuten", "minuto",
      "minutos", "minutes", "minuti", "mn",      "minuta"};
  static constexpr std::array<std::string_view, 12> kHours = {"h",     "hr",    "hrs",    "hour",
                                                              "hours", "std",   "stunde", "stunden",
                                                              "hora",  "horas", "heure",  "heures"};
  if (OneOf(f, kSeconds)) return 1;
  if (OneOf(f, kMilli)) return 1e-3;
  if (OneOf(f, kMinutes)) return 60;
  if (OneOf(f, kHours)) return 3600;
  return 0;
}

bool NamesAChangeOfLength(std::string_view f) {
  // The change as instruments title it: by what it is (change, Längenänderung, dilatation,
  // elongation, expansion, allongement, variación), by the sensor that measures it (an LVDT, a
  // displacement, déplacement, desplazamiento, deslocamento, Verschiebung, Weg) or as dL.
  static constexpr std::array<std::string_view, 17> kParts = {
      "change",  "anderung", "dehnung", "dilat",  "elong",    "allong",
      "along",   "expan",    "strain",  "variac", "extens",   "lvdt",
      "displac", "deplac",   "desplaz", "desloc", "verschieb"};
  for (std::string_view p : kParts) {
    if (Has(f, p)) return true;
  }
  return f == "dl" || f == "dll" || f == "dll0" || f == "deltal" || f == "weg" ||
         f.starts_with("variat");
}

double LengthUnitMm(std::string_view f) {
  static constexpr std::array<std::string_view, 7> kMicrometres = {
      "um", "micron", "microns", "micrometer", "micrometers", "micrometre", "micrometres"};
  if (OneOf(f, kMicrometres)) return 1e-3;
  if (f == "mm") return 1;
  if (f == "nm") return 1e-6;
  if (f == "cm") return 10;
  if (f == "m") return 1e3;
  return 0;
}

bool NamesAChange(std::string_view f) {
  if (Has(f, "wavelength")) return false;
  return NamesAChangeOfLength(f) || Has(f, "length") || Has(f, "longueur") || Has(f, "longitud") ||
         Has(f, "comprimento");
}

bool IsLengthKey(std::string_view f) {
  return f == "l0" || Has(f, "length") || f.ends_with("lange") || f.ends_with("laenge") ||
         f == "longueur" || f == "longitud" || f == "comprimento";
}

bool TitleSays(Role role, std::string_view title) {
  const std::vector<Word> words = Words(title);
  const bool perTime = IsPerTime(title);
  bool says = false;
  for (std::size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    const std::string_view next = k + 1 < words.size() ? words[k + 1].folded : std::string_view();
    if (IsRateWord(w)) return false;
    switch (role) {
      case Role::kTemperature:
        if (IsNominal(w)) return false;
        // "deg C", and a C that stands alone as the title's unit.
        says = says || NamesATemperature(w) ||
               ((w.folded == "deg" || w.folded == "degree" || w.folded == "degrees") &&
                (next == "c" || next == "f")) ||
               (words.size() == 1 && w.folded == "c");
        break;
      case Role::kChange:
        if (IsDerivativeOrCoefficient(w)) return false;
        // "length" in "change in length" is the change; "L0" in "dL/L0" is part of its name;
        // "Delta L" is dL spelled out.
        says = says || NamesAChange(w.folded) || w.folded == "dl" ||
               (w.folded == "delta" && (next == "l" || next == "l0" || next == "length"));
        break;
      case Role::kTime:
        if (w.folded == "date" || w.folded == "datum" || w.folded == "fecha") return false;
        says = says || NamesATime(w);
        break;
    }
  }
  if (perTime) return false;
  if (role == Role::kChange && !says) {
    // A title that is only a ratio or a length unit ("%", "micron", "[µm]") names the change.
    says = title.find('%') != std::string_view::npos ||
           title.find("\xE2\x80\xB0") != std::string_view::npos ||
           (!words.empty() && std::all_of(words.begin(), words.end(), [](const Word& w) {
             return LengthUnitMm(w.folded) > 0 && w.folded != "m" && w.folded != "cm";
           }));
  }
  return says;
}

bool TitleRoleHint(std::string_view title) {
  return TitleSays(Role::kTemperature, title) || TitleSays(Role::kChange, title) ||
         TitleSays(Role::kTime, title);
}

bool IsUnitToken(std::string_view token) {
  if (token.size() >= 2 && (token.front() == '[' || token.front() == '(') &&
      (token.back() == ']' || token.back() == ')')) {
    token = token.substr(1, token.size() - 2);
  }
  const std::string f = Folded(token);
  if (f.empty()) return false;
  if (IsPlainUnit(f)) return true;
  // A ratio or a quantity per another: mm/m, µm/mm, K/min, 1/s.
  const std::size_t slash = f.find('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 >= f.size()) return false;
  return IsPlainUnit(f.substr(0, slash)) && IsPlainUnit(f.substr(slash + 1));
}

}  // namespace zk::instrument
