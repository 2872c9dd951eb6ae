// Names for parameterised test cases, so test lists read "Player/Heat.X/pistol" rather
// than a dump of the parameter's bytes. Names may hold only letters, digits and '_'.
#pragma once
#include <cctype>
#include <cstdio>
#include <string>

namespace testnames {

// Any text as a name: other characters become '_'; empty text is "empty".
inline std::string ident(const std::string& text) {
    std::string out;
    for (const char c : text) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out.empty() ? "empty" : out;
}

// A number as a name: 2.5 -> "2_5", -0.25 -> "minus0_25", 1e+09 -> "1e09".
inline std::string num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", v);
    std::string out;
    for (const char* p = buf; *p; ++p) {
        if (*p == '-') {
            out += "minus";
        } else if (*p == '.') {
            out += '_';
        } else if (*p != '+') {
            out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
    }
    return out;
}

// A gun by its weapon id.
inline std::string gun(int id) {
    static const char* const names[] = {"unarmed", "pistol", "shotgun", "sniper", "smg",
                                        "lever",   "coach",  "subgun",  "carbine"};
    return id >= 0 && id <= 8 ? names[id] : "gun" + std::to_string(id);
}

inline std::string yesNo(bool v, const char* yes, const char* no) { return v ? yes : no; }

}  // namespace testnames
