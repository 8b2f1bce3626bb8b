/*
 * Prepares the tables of a new score and builds its part, page, systems and staves. Instrument
 * templates come from the user's file, else the program's file, else a built-in resource; staff
 * sizes and layouts come from resources chosen by system type and variant. BuildNewScore fills the
 * score's tables first, then inserts a part and a page and has CreateSystemsForNewScore lay out
 * the systems. CreatePartsForNewScore instead merges default tables into the score's own and
 * renumbers the layout to match. These engine methods work on the current context and return 0
 * without one.
 */
#include "model/new_score.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStandardPaths>
#include <algorithm>
#include <cstring>

#include "model/model_hooks.h"
#include "model/model_log.h"
#include "model/score_engine.h"
#include "platform/app_settings.h"
#include "platform/settings.h"
#include "store/score_tree.h"
#include "store/structure_edits.h"

namespace model {
namespace {

constexpr std::uint32_t kInstrumentTemplates = 140;
// Each series is a base to which the system type is added: sizes for type 1 are resource 161, or
// 181 for variant 2. Types have to stay below 20, where the next series begins.
constexpr std::uint32_t kStaffSizes = 160;
constexpr std::uint32_t kStaffSizesSecondSeries = 180;
constexpr std::uint32_t kStaffLayouts = 200;
constexpr std::uint32_t kStaffLayoutsSecondSeries = 220;
constexpr int kSecondSeries = 2;
constexpr int kCustomType = 4;
constexpr int kLowestDrumBank = 7;
constexpr int kMaxNameLength = 64;
// Ranges a template file must keep: a MIDI program (or drum key), a transposition of two octaves
// either way, the name sets of instruments (GM .. Custom) and of drum sounds (None .. Custom).
constexpr long long kMaxProgram = 127;
constexpr long long kMaxTransposition = 24;
constexpr long long kFirstInstrumentSet = 0;
constexpr long long kLastInstrumentSet = 5;
constexpr long long kFirstDrumSet = 6;
constexpr long long kLastDrumSet = 11;
constexpr int kLongNameOffset = 2;
constexpr int kShortNameOffset = 28;

std::span<std::uint8_t> bytesOf(std::uint8_t* p, std::size_t n) { return {p, n}; }

// --- the template file, read by characters and commas ---

// A decimal number after optional blanks, as far as digits go; 0 when there are none.
long long leadingNumber(const std::string& s, std::size_t from, std::size_t to) {
    std::size_t i = from;
    while (i < to && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // A sign counts only right before the digits: "-5x" gives -5, but "- 5" gives 0.
    if (i < to && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    // Capped at the largest 32-bit value, so a long run of digits cannot overflow and still fails
    // the range checks, while a full 32-bit colour passes unchanged.
    for (; i < to && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min(v * 10 + (s[i] - '0'), 0xFFFFFFFFLL);
    return negative ? -v : v;
}

// A line scanner: every step finds the next separator, or runs to the line's end when there is none.
class LineScanner {
public:
    // m_pos never passes the line's end, so a used-up line can still be scanned: its numbers read
    // as 0 and its names as empty.
    explicit LineScanner(std::string line) : m_line(std::move(line)) {}
    // The number before the next comma; the scanner moves past the comma.
    long long numberField() {
        const std::size_t comma = find(',');
        const long long v = leadingNumber(m_line, m_pos, comma);
        m_pos = std::min(comma + 1, m_line.size());
        return v;
    }
    void skipPast(char c) { m_pos = std::min(find(c) + 1, m_line.size()); }
    // A quoted name: the text of a window of `window` characters up to the last backslash in it,
    // the writer's end mark; the scanner moves past that backslash. A name without the mark ends
    // at its closing quote or with the window. The caller's field cuts it further.
    std::string nameInWindow(std::size_t window) {
        const std::size_t end = std::min(m_pos + window, m_line.size());
        // The backward search can land in an earlier field, so a backslash before m_pos is not
        // counted below.
        const std::size_t slash = end > m_pos ? m_line.rfind('\\', end - 1) : std::string::npos;
        std::size_t nameEnd = end, next = end;
        if (slash != std::string::npos && slash >= m_pos) {
            nameEnd = slash;
            next = slash + 1;
        } else if (const std::size_t quote = m_line.find('"', m_pos); quote < end) {
            // The closing quote stays unread; the caller's skip to the next comma passes it.
            nameEnd = next = quote;
        }
        std::string name = m_line.substr(m_pos, nameEnd - m_pos);
        m_pos = next;
        return name;
    }

private:
    std::size_t find(char c) const {
        const std::size_t at = m_line.find(c, m_pos);
        return at == std::string::npos ? m_line.size() : at;
    }
    std::string m_line;
    std::size_t m_pos = 0;
};

// Cuts the name to the field: one of 14 bytes takes 13 characters and the NUL. The size must be at
// least 1.
void storeName(std::uint8_t* field, int size, const std::string& name) {
    const std::size_t n = std::min(name.size(), std::size_t(size - 1));
    std::memcpy(field, name.data(), n);
    field[n] = 0;
}

bool readLine(QIODevice& f, std::string& line) {
    if (f.atEnd()) return false;
    // Both LF and CR LF endings are cut off. A blank line counts as read and gives an empty
    // string.
    QByteArray bytes = f.readLine();
    while (!bytes.isEmpty() && (bytes.endsWith('\n') || bytes.endsWith('\r'))) bytes.chop(1);
    line.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

}  // namespace

// Overwrites the table in place; 0 means that there was no table.
int LoadDefaultInstrumentTemplates(PartTable table) {
    if (!table) return 0;
    platform::ResourceDefaults().Load(kInstrumentTemplates, bytesOf(table.data(), store::PartTableRef::kSize));
    return 1;
}

int LoadDefaultStaffSizes(StaffSizeTable table, int systemType, int variant) {
    if (!table) return 0;
    const std::uint32_t base = variant == kSecondSeries ? kStaffSizesSecondSeries : kStaffSizes;
    platform::ResourceDefaults().Load(base + std::uint32_t(systemType), bytesOf(table.data(), store::StaffSizeTableRef::kSize));
    return 1;
}

int LoadDefaultStaffLayout(StaffLayoutTable table, int systemType, int variant) {
    if (!table) return 0;
    const std::uint32_t base = variant == kSecondSeries ? kStaffLayoutsSecondSeries : kStaffLayouts;
    platform::ResourceDefaults().Load(base + std::uint32_t(systemType), bytesOf(table.data(), store::StaffLayoutRef::kSize));
    return 1;
}

QString InstrumentTemplateFilePath() { return QDir(platform::ProgramFolder()).filePath(QStringLiteral("instemp.def")); }

bool ReadInstrumentTemplateFile(PartTable table, const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && ReadInstrumentTemplates(table, f);
}

// Expects a first line with the count and the two name sets, then one line per instrument. Entries
// are written as their lines are read, so a false return can leave a mix of old and new; the
// caller has to restore the table if that matters.
bool ReadInstrumentTemplates(PartTable table, QIODevice& f) {
    if (!table) return false;
    std::string line;
    if (!readLine(f, line)) return false;
    const std::size_t first = line.find(',');
    if (first == std::string::npos) return false;
    const long long count = leadingNumber(line, 0, first);
    const std::size_t second = std::min(line.find(',', first + 1), line.size());
    const long long instrumentSet = leadingNumber(line, first + 1, second);
    // The line's last character is not read as part of this number: "2,0,7;" gives a drum set of
    // 7.
    const long long drumSet = leadingNumber(line, std::min(second + 1, line.size()), line.empty() ? 0 : line.size() - 1);
    if (count <= 0) return false;
    if (instrumentSet < kFirstInstrumentSet || instrumentSet > kLastInstrumentSet || drumSet < kFirstDrumSet ||
        drumSet > kLastDrumSet)
        return false;

    for (int i = 0; i < count; ++i) {
        // Stops at the first entry the table has no room for, so a huge count cannot run on past
        // the table's limit.
        if (i >= table.size() && table.size() >= store::PartTableRef::kMaxEntries) return false;
        if (!readLine(f, line)) return false;
        LineScanner scan(line);
        // Lines have to be numbered from 0, without gaps or repeats.
        if (scan.numberField() != i) return false;
        scan.skipPast('"');
        const std::string longName = scan.nameInWindow(27);
        scan.skipPast(',');
        scan.skipPast('"');
        const std::string shortName = scan.nameInWindow(13);
        scan.skipPast(',');
        const long long program = scan.numberField();
        const long long transposition = scan.numberField();
        scan.numberField();
        const long long colour = scan.numberField();
        // Checked before the entry is added or touched. Within these ranges the casts to 16 bits
        // below lose nothing.
        if (program < 0 || program > kMaxProgram || transposition < -kMaxTransposition || transposition > kMaxTransposition)
            return false;
        if (i >= table.size() && table.AddEntry() < 0) return false;
        store::PartEntryRef e = table.entry(i);
        // Only the name and its NUL are stored: the bytes after it stay, so a table written and
        // read back over itself keeps every byte.
        storeName(e.data() + kLongNameOffset, store::PartEntryRef::kLongNameSize, longName);
        storeName(e.data() + kShortNameOffset, store::PartEntryRef::kShortNameSize, shortName);
        table.setProgramWord(i, std::int16_t(program));
        table.setTranspositionWord(i, std::int16_t(transposition));
        e.setColour(std::uint32_t(colour));
    }
    // Surplus old entries are dropped, and the name sets replaced, only after the last line has
    // been accepted.
    if (table.size() > count) table.setCount(std::int16_t(count));
    table.setInstrumentNameSet(std::int16_t(instrumentSet));
    table.setDrumNameSet(std::int16_t(drumSet));
    return true;
}

// Returned by reference so that a caller can set it. While it is empty, the platform's application
// data folder is used.
QString& InstrumentTemplateUserFolder() {
    static QString folder;
    return folder;
}

QString UserInstrumentTemplateFilePath() {
    QString folder = InstrumentTemplateUserFolder();
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) return {};
    return QDir(folder).filePath(QStringLiteral("instemp.def"));
}

bool ReadInstrumentTemplateFile(PartTable table) {
    if (!table) return false;
    PartTableBytes before;
    // Kept to undo a half-read file; otherwise its entries would remain when the next file is
    // tried or false is returned.
    std::memcpy(before.bytes.data(), table.data(), before.bytes.size());
    for (const QString& path : {UserInstrumentTemplateFilePath(), InstrumentTemplateFilePath()}) {
        if (path.isEmpty() || !QFile::exists(path)) continue;
        if (ReadInstrumentTemplateFile(table, path)) return true;
        qCWarning(lcModel) << "instrument templates" << path << "are malformed";
        std::memcpy(table.data(), before.bytes.data(), before.bytes.size());
    }
    return false;
}

int LoadInstrumentTemplates(PartTable table) {
    if (!table) return 0;
    // The built-in set is used only when neither file could be read.
    if (!ReadInstrumentTemplateFile(table)) LoadDefaultInstrumentTemplates(table);
    return 1;
}

void MakeDefaultPageFormat(store::PageFormatRef out, const PageSetupDefaults& d) {
    if (!out) return;
    // The words stand in the record's order; the first is 1 and the last four are 100 whatever the
    // defaults say.
    const std::int16_t words[store::PageFormatRef::kWords] = {
        1, d.sizeValid, d.paperClass, d.orientation, d.resolution, d.word5, d.width, d.height, 100, 100, 100, 100};
    for (int i = 0; i < store::PageFormatRef::kWords; ++i) out.setWord(i, words[i]);
}

std::string FormatInstrumentName(int program, int bank) {
    std::string name = modelHooks().InstrumentNameText(bank, program);
    // Programs count from 0 but are shown from 1: program 40 without a name gives "- 41 -".
    if (name.empty()) return "- " + std::to_string(program + 1) + " -";
    return name.substr(0, kMaxNameLength);
}

std::string FormatDrumSoundName(int key, int bank) {
    // Banks below 7 are looked up as 7. The hook takes the bank first, the reverse of this
    // function's order.
    std::string name = modelHooks().DrumNameText(std::max(bank, kLowestDrumBank), key);
    if (name.empty()) return "- " + std::to_string(key + 1) + " -";
    return name.substr(0, kMaxNameLength);
}

// --- the engine's building of a new score ---

int ScoreEngine::BuildNewScore(const NewScoreSettings& settings) {
    store::ScoreContext* c = current();
    if (!c) return 0;
    NewScoreSettings s = settings;
    const bool custom = s.systemType == kCustomType;
    if (custom) {
        // A custom layout of one staff loads the sizes of type 0, one of two staves those of type
        // 1; with another count type 4 stays. The flag `custom` remembers the choice for the staff
        // height below.
        const int staves = StaffLayoutTable(s.layout.table()).size();
        if (staves == 1) s.systemType = 0;
        else if (staves == 2) s.systemType = 1;
    }
    LoadInstrumentTemplates(c->partTable());
    const StaffSizeTable sizes(c->staffSizes());
    LoadDefaultStaffSizes(sizes, s.systemType, s.variant);
    // The chosen height replaces that of each size entry; line count and spacing stay as loaded.
    if (custom)
        for (int i = 0; i < sizes.size(); ++i) sizes.setEntry(i, sizes.lines(i), std::int16_t(s.customStaffHeight), sizes.spacing(i));
    if (store::PageFormatRef f = store::LevelPageFormat(*current(), store::kEditRow))
        std::memcpy(f.data(), s.pageFormat.data(), store::PageFormatRef::kSize);
    c->tempo = std::int16_t(s.tempo);
    c->tempoBeatUnit = 4;
    // The part comes first: CreateSystemsForNewScore stores the layout and settings in the current
    // part block and gives up without one.
    InsertPartBlock(0, nullptr, nullptr);
    store::InsertPage(*current(), 0);
    CreateSystemsForNewScore(s);
    return 1;
}

// Rewrites settings.layout in place: its part and size numbers refer to the default tables on
// entry and to the score's merged tables afterwards. A second run on the same layout would map
// numbers already mapped.
int ScoreEngine::CreatePartsForNewScore(NewScoreSettings& settings) {
    if (!current()) return 0;
    PartTableBytes templates;
    LoadDefaultInstrumentTemplates(templates.table());
    StaffSizeTableBytes sizes;
    LoadDefaultStaffSizes(sizes.table(), settings.systemType, settings.variant);
    if (settings.systemType == kCustomType && sizes.table().size() > 0)
        sizes.table().setEntry(0, sizes.table().lines(0), std::int16_t(settings.customStaffHeight), sizes.table().spacing(0));

    const StaffLayoutTable layout = settings.layout.table();
    std::array<int, 256> partMap{};
    const int unplacedParts = MergePartEntries(templates.table(), partMap, nullptr);
    for (int i = 0; i < layout.size(); ++i)
        for (int v = 0; v < 4; ++v) {
            // The map gives each default entry's place in the score. If entry 3 went to place 12,
            // a voice on part 3 now says 12; a negative value, no place found, becomes 0.
            const int mapped = partMap[layout.entry(i).voicePart(v)];
            layout.entry(i).setVoicePart(v, std::uint8_t(mapped >= 0 ? mapped : 0));
        }
    std::array<int, 16> sizeMap{};
    const int unplacedSizes = MergeStaffSizes(sizes.table(), sizeMap, nullptr);
    for (int i = 0; i < layout.size(); ++i) {
        const int s = layout.entry(i).sizeIndex();
        // The map has 16 places; a size index beyond them counts as unplaced and becomes 0.
        const int mapped = s < int(sizeMap.size()) ? sizeMap[std::size_t(s)] : -1;
        layout.entry(i).setSizeIndex(std::uint8_t(mapped >= 0 ? mapped : 0));
    }
    // 0 reports that something found no place; the layout has been rewritten all the same.
    return unplacedParts || unplacedSizes ? 0 : 1;
}

int ScoreEngine::CreateSystemsForNewScore(const NewScoreSettings& settings) {
    using store::kEditRow;
    store::ScoreContext* c = current();
    store::ScorePartBlockRef part = c ? store::CurrentScorePartBlock(*c, kEditRow) : store::ScorePartBlockRef();
    if (!part) return 0;
    // One bit per switch: the first and third on give 1 + 4 = 5.
    part.setHeaderSwitches(std::uint8_t((settings.headerSwitches[0] ? 1 : 0) | (settings.headerSwitches[1] ? 2 : 0) |
                                        (settings.headerSwitches[2] ? 4 : 0)));
    // Cleared first, then filled with at most one byte less than the field, so the text ends in
    // NUL and nothing of a longer old title remains.
    std::memset(c->title, 0, sizeof c->title);
    std::memset(c->composer, 0, sizeof c->composer);
    std::memcpy(c->title, settings.title.data(), std::min(settings.title.size(), sizeof c->title - 1));
    std::memcpy(c->composer, settings.composer.data(), std::min(settings.composer.size(), sizeof c->composer - 1));
    part.setLongName(settings.partName.c_str());
    NewScoreSettings copy = settings;  // the layout is copied into the score part
    SetPartStaffLayout(copy.layout.table(), kEditRow);
    part.setSetting1(std::uint8_t(settings.systemType));
    part.setSetting2(settings.partSetting2);

    // y is carried on from staff to staff and from system to system, not reset for each system.
    int y = c->scorePageFormat().topMargin();
    for (int s = 0; s < settings.systemCount; ++s) {
        // A system or staff that was not inserted keeps its neighbour's rectangle untouched; the
        // places of the following ones are computed as if it were there.
        const bool systemInserted = InsertSystemBlock(1, nullptr) != 0;
        platform::Rect r;
        if (systemInserted) {
            GetRowSystemBlock(kEditRow).staffLayout().setLeftIndent(std::uint16_t(MeasureStaffNameMargin(kEditRow, nullptr)));
            ReleaseCursorToLevel(kEditRow, store::kLevelSystem);
            ComputeSystemRect(r, y, GetRowStaffLayout(kEditRow), GetRowPageFormat(kEditRow));
            SetSystemRect(kEditRow, r);
        }
        for (int t = 0; t < settings.stavesPerSystem; ++t) {
            bool staffThere = false;
            if (systemInserted) {
                // Staves the new system already has are selected; further ones are inserted with
                // the staff before them selected. A first staff has none before it and passes 0
                // instead of 1.
                if (t < GetRowStaffCount(kEditRow)) {
                    staffThere = SelectRowStaff(kEditRow, t) != 0;
                } else {
                    if (t > 0) SelectRowStaff(kEditRow, t - 1);
                    staffThere = InsertStaffBlock(t > 0 ? 1 : 0, nullptr) != 0;
                }
            }
            y = staffThere ? ComputeStaffRect(r, y, t, kEditRow) : [&] {
                // The staff's height and distance as the layout gives them.
                const StaffLayoutTable layout = GetPartStaffLayout(kEditRow);
                const StaffSizeTable sizes = GetStaffSizeTable();
                // Without a layout, or past its last possible entry, y stays where it was.
                if (!layout || t >= store::StaffLayoutRef::kMaxEntries) return y;
                const int size = layout.entry(t).sizeIndex();
                // With y at 200, a height of 60 and a distance of 80 the next place is 340. A size
                // index outside the table adds no height.
                return y + (size < store::StaffSizeTableRef::kMaxEntries ? sizes.height(size) : 0) +
                       layout.entry(t).distance();
            }();
            if (staffThere) SetStaffRect(kEditRow, r);
        }
    }
    return 1;
}

}  // namespace model
