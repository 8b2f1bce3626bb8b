#include "store/sign_records.h"

namespace store {

int BarLineStylePattern(int style) {
    switch (style) {
        case 130: return 28;    // thick
        case 131: return 36;    // thin, thin
        case 132: return 228;   // final: thin, thick
        case 133: return 156;   // thick, thin
        case 134: return 38;    // thin, thin, dots right
        case 135: return 37;    // thin, thin, dots left
        case 136: return 158;   // thick, thin, dots right
        case 137: return 229;   // thin, thick, dots left
        case 138: return 31;    // thick, dots both sides
        case 139: return 39;    // thin, thin, dots both sides
        case 140: return 1255;  // thin, thick, thin, dots both sides
        case 142: return 924;   // thick, thick
        case 143: return 926;   // thick, thick, dots right
        case 144: return 925;   // thick, thick, dots left
        case 145: return 927;   // thick, thick, dots both sides
        case 146: return 292;   // three thin lines
        default: return 4;      // 129 and every unknown style: one thin line
    }
}

bool BarLineStartsRepeat(int style) { return BarLineStylePattern(style) & 2; }
bool BarLineEndsRepeat(int style) { return BarLineStylePattern(style) & 1; }

int RepeatMarkNavigationBits(int code) {
    static constexpr int kBits[] = {0, 192, 320, 144, 160, 1, 2, 272, 4, 512, 0, 128, 256};
    return code >= 1 && code <= 12 ? kBits[code] : 0;
}

}  // namespace store
