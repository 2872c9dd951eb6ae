// Map ids and the one function that turns an id into a complete map.
#include "sim/map.h"

namespace sim {
namespace {

const char* const kWordsA[12] = {"IRON", "EMBER", "ASH",  "COPPER", "CINDER", "BASALT",
                                 "RUST", "SLAG",  "BRASS", "SOOT",  "FLINT",  "COKE"};
const char* const kWordsB[12] = {"YARD", "PIT",      "WORKS", "VAULT",   "FOUNDRY", "DEPOT",
                                 "KILN", "CROSSING", "KEEP",  "CISTERN", "SMELTER", "GALLERY"};

// Joins words with single blanks into the 23 characters the name holds; a word
// that does not fit is cut.
void joinName(Map& m, const char* first, const char* second) {
    int pos = 0;
    const char* words[2] = {first, second};
    for (const char* w : words) {
        if (pos >= 1 && pos <= 22) m.name[pos++] = ' ';
        for (const char* c = w; *c != 0 && pos <= 22; ++c) m.name[pos++] = *c;
    }
    m.name[pos] = 0;
}

}  // namespace

int32_t foldMapId(int32_t id) {
    if (id == MapId::Range) return id;
    return ((id % 15) + 15) % 15;
}

namespace {

void buildById(Map& m, int32_t id) {
    if (id == MapId::Range) {
        buildRange(m);
        return;
    }
    const int32_t i = foldMapId(id);
    if (i == 0) {
        buildTulmo(m);
        joinName(m, "THE", "HALL");
    } else if (i <= 10) {
        buildGenerated(m, i);
        joinName(m, kWordsA[(5 * i + 3) % 12], kWordsB[(7 * i + 1) % 12]);
    } else if (i == MapId::Training) {
        buildTraining(m);
    } else if (i == MapId::Citadel) {
        buildCitadel(m);
    } else if (i == MapId::Mountain) {
        buildMountain(m);
    } else {
        buildTower(m);
    }
}

}  // namespace

void buildMap(Map& m, int32_t id) {
    m.grid.builtFor = -1;  // builders query the solids as they add them: scan them in full
    buildById(m, id);
    indexSolids(m);
}

}  // namespace sim
