/*
 * Runs the dialog that collects the settings of a new score or of a part inserted into one. Stored
 * defaults are read and range-checked into a plain struct, from which a presenter builds its
 * values, page format and staff tables. The dialog copies those values to its controls and reads
 * them back before each step that could replace them. A fixed system type fills the numbers from
 * built-in tables, while Custom leaves them to the user and turns them into a layout on OK. OK
 * succeeds only when the systems fit the page, and the caller then takes the finished settings
 * from the presenter.
 */
#include "dialogs/page/new_document_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/navigation/tempo_dialog.h"
#include "framework/ui/range_field.h"
#include "model/new_score.h"
#include "model/paper_sizes.h"
#include "platform/services.h"
#include "platform/strings.h"
#include "resources/blobs.h"

namespace dialogs {
namespace {
constexpr std::uint32_t kPageTooSmallString = 38;
constexpr std::uint32_t kPartTypeLabelString = 42;
constexpr std::uint32_t kPartCaptionString = 43;
constexpr std::uint32_t kUntitledString = 24613;
constexpr int kUntitledLength = 15;  // the title's default is loaded into 16 characters
constexpr int kTextLength = 47;      // title and composer
constexpr int kPartNameLength = 127;
// Margins come in one blob for each system type, found at this number plus the type: 280 for type
// 0, 284 for Custom.
constexpr std::uint32_t kMarginResources = 280;
constexpr int kSecondSeries = 2;     // the A4 sizes and layouts
constexpr int kPianoType = 1;
constexpr int kResolutionRange[2] = {50, 2400};
// Both limits fit the signed 16-bit fields that hold the page size in the settings and in the page
// format.
constexpr int kPageRange[2] = {128, 16384};
using R = NewDocumentPresenter::Range;

// Replaces an out-of-range value instead of clamping it: a stored staff spacing of 400 becomes the
// factory 150, not the maximum 300.
int inRange(int v, R r, int fallback) { return v >= r.minimum && v <= r.maximum ? v : fallback; }

// Byte positions in the settings block. From staffSpacing on the values take two bytes each, so
// their positions go up in steps of two; the ones before take a single byte.
struct Offsets {
    static constexpr std::size_t type = 9, staves = 10, systems = 11, paper = 12, orientation = 13, word3 = 14,
                                 word5 = 15, staffSpacing = 16, systemSpacing = 18, lineSpacing = 20,
                                 resolution = 22, width = 24, height = 26, margins = 28;
};
}  // namespace

// Each field is checked by itself, so one bad value falls back alone and the others keep what was
// stored.
NewDocumentDefaults ReadNewDocumentDefaults(const platform::EnfDocumentSettings& s) {
    const NewDocumentDefaults f;
    NewDocumentDefaults d;
    using O = Offsets;
    // Never stored (the settings' factory bytes are 0 there; a stored count of staves never is):
    // the factory defaults, a piano score on Letter.
    if (s.u8(O::staves) == 0) return f;
    d.systemType = s.u8(O::type);  // above the list reads as Piano when the dialog opens
    d.staves = inRange(s.u8(O::staves), NewDocumentPresenter::kStaves, f.staves);
    d.systems = inRange(s.u8(O::systems), NewDocumentPresenter::kSystems, f.systems);
    d.staffSpacing = inRange(s.i16(O::staffSpacing), NewDocumentPresenter::kStaffSpacing, f.staffSpacing);
    d.systemSpacing = inRange(s.i16(O::systemSpacing), NewDocumentPresenter::kSystemSpacing, f.systemSpacing);
    d.lineSpacing = inRange(s.i16(O::lineSpacing), NewDocumentPresenter::kLineSpacing, f.lineSpacing);
    d.paperClass = inRange(s.u8(O::paper), {model::kPaperLetter, model::kPaperCustom}, f.paperClass);
    d.orientation = inRange(s.u8(O::orientation), {1, 2}, f.orientation);
    d.word3 = s.u8(O::word3);
    d.word5 = s.u8(O::word5);
    // No resolution of 0 reaches the page sizes' arithmetic.
    d.resolution = inRange(s.i16(O::resolution), {kResolutionRange[0], kResolutionRange[1]}, f.resolution);
    d.width = inRange(s.i16(O::width), {kPageRange[0], kPageRange[1]}, f.width);
    d.height = inRange(s.i16(O::height), {kPageRange[0], kPageRange[1]}, f.height);
    // Margins have no upper limit here; a negative one becomes 0 rather than its factory value.
    for (std::size_t i = 0; i < 4; ++i) d.margins[i] = std::max(0, int(s.i16(O::margins + 2 * i)));
    return d;
}

// Narrows the values to 8 or 16 bits without checking them, since the reader does the range
// checks. A staves byte other than 0 also marks the block as stored, so the next read no longer
// returns the factory values.
void WriteNewDocumentDefaults(platform::EnfDocumentSettings& s, const NewDocumentDefaults& d) {
    using O = Offsets;
    s.setU8(O::type, std::uint8_t(d.systemType));
    s.setU8(O::staves, std::uint8_t(d.staves));
    s.setU8(O::systems, std::uint8_t(d.systems));
    s.setU8(O::paper, std::uint8_t(d.paperClass));
    s.setU8(O::orientation, std::uint8_t(d.orientation));
    s.setU8(O::word3, std::uint8_t(d.word3));
    s.setU8(O::word5, std::uint8_t(d.word5));
    s.setI16(O::staffSpacing, std::int16_t(d.staffSpacing));
    s.setI16(O::systemSpacing, std::int16_t(d.systemSpacing));
    s.setI16(O::lineSpacing, std::int16_t(d.lineSpacing));
    s.setI16(O::resolution, std::int16_t(d.resolution));
    s.setI16(O::width, std::int16_t(d.width));
    s.setI16(O::height, std::int16_t(d.height));
    for (std::size_t i = 0; i < 4; ++i) s.setI16(O::margins + 2 * i, std::int16_t(d.margins[i]));
}

// Works as read, change, write: the fields Page Setup does not decide, margins included, are
// written back as they were read. Both range checks come before the write, so a rejected format
// changes nothing.
void StorePageSetupDefaults(platform::EnfDocumentSettings& s, const PageFormatBytes& bytes) {
    // The format view takes a mutable pointer, hence the cast; the bytes are only read here.
    const store::PageFormatRef format(const_cast<std::uint8_t*>(bytes.data()));
    const int paper = format.word(1), orientation = format.word(2), resolution = format.resolution();
    if (paper < model::kPaperLetter || paper > model::kPaperCustom || orientation < 1 || orientation > 2 ||
        resolution < kResolutionRange[0] || resolution > kResolutionRange[1])
        return;
    NewDocumentDefaults d = ReadNewDocumentDefaults(s);
    // Rescales by the ratio of resolutions: 5100 dots at 600 become 5100 * 300 / 600 = 2550 at
    // 300. The product is taken in 64 bits so that it cannot overflow before the division.
    const auto toDefaults = [&](int dots) { return int(std::int64_t(dots) * d.resolution / resolution); };
    const int width = toDefaults(format.pageWidth()), height = toDefaults(format.pageHeight());
    // The range applies to the rescaled size, because that is what gets stored: 9000 dots at 100
    // would become 27000 at 300 and be refused.
    if (width < kPageRange[0] || width > kPageRange[1] || height < kPageRange[0] || height > kPageRange[1]) return;
    d.paperClass = paper;
    d.orientation = orientation;
    d.width = width;
    d.height = height;
    WriteNewDocumentDefaults(s, d);
}

// The order matters: the format's paper word must be set before variant() and loadMargins() read
// it, and the system type before the margins, whose blob it selects. The numbers from the defaults
// last only for Custom, as the other types load theirs from the tables at the end.
NewDocumentPresenter::NewDocumentPresenter(const NewDocumentDefaults& d, Mode mode, const QString& scoreTitle,
                                           const QString& scoreComposer)
    : m_mode(mode) {
    m_v.title = platform::loadQString(kUntitledString).left(kUntitledLength);
    if (mode == Mode::InsertPart) {
        m_v.title = scoreTitle.left(kTextLength);
        m_v.composer = scoreComposer.left(kTextLength);
    }
    m_v.staves = d.staves;
    m_v.systems = d.systems;
    m_v.staffSpacing = d.staffSpacing;
    m_v.systemSpacing = d.systemSpacing;
    m_v.lineSpacing = d.lineSpacing;

    store::PageFormatRef f(m_format.data());
    f.setWord(0, 1);
    // The width and height below are computed from the paper class alone, so a stored custom paper
    // opens as Letter.
    const int paper = d.paperClass == model::kPaperCustom ? model::kPaperLetter : d.paperClass;
    f.setWord(1, std::int16_t(paper));
    f.setWord(2, 1);
    f.setWord(3, std::int16_t(d.word3));
    f.setWord(4, std::int16_t(d.resolution));
    f.setWord(5, std::int16_t(d.word5));
    f.setWord(6, std::int16_t(model::PaperWidthDots(paper, d.resolution)));
    f.setWord(7, std::int16_t(model::PaperHeightDots(paper, d.resolution)));

    // The stored type was not checked on reading: 9 becomes Piano here. A part starts at type 0
    // whatever is stored.
    int type = d.systemType > kCustomType ? kPianoType : d.systemType;
    if (type < 0) type = 0;
    if (mode == Mode::InsertPart) type = 0;
    m_v.systemType = type;
    loadMargins();
    // Custom needs only the layout table, because its numbers came from the defaults.
    // applySystemType would return at once for it and leave the layout empty.
    if (type == kCustomType) model::LoadDefaultStaffLayout(m_layout.table(), type, variant());
    else applySystemType(type, false);
}

// Offset that picks the A4 series of the staff tables; all other papers use the first series. It
// follows the paper word, so a changed format changes the result at once.
int NewDocumentPresenter::variant() const {
    return store::PageFormatRef(const_cast<std::uint8_t*>(m_format.data())).word(1) == model::kPaperA4 ? kSecondSeries : 0;
}

// The blob holds an 8-byte record of four margins for each paper: paper 3 starts at byte 16. If
// the blob is too short for the record, the margins stay as they were.
void NewDocumentPresenter::loadMargins() {
    const auto blob = resources::findBlob(kMarginResources + std::uint32_t(m_v.systemType));
    // Paper classes above 4 share the fourth record.
    const int paper = std::clamp<int>(store::PageFormatRef(m_format.data()).word(1), 1, 4);
    const std::size_t at = std::size_t(paper - 1) * 8;
    if (blob.size() < at + 8) return;
    // Little-endian: the low byte comes first. The record's order differs from the format's, so
    // the words below are stored out of sequence.
    const auto word = [&](std::size_t i) { return std::int16_t(blob[at + 2 * i] | blob[at + 2 * i + 1] << 8); };
    store::PageFormatRef f(m_format.data());
    f.setWord(10, word(0));
    f.setWord(8, word(1));
    f.setWord(11, word(2));
    f.setWord(9, word(3));
}

// Loads the type's tables and derives the visible numbers from them, so that the controls show
// what the score will be built from. The caller sets m_v.systemType and the paper word first.
void NewDocumentPresenter::applySystemType(int type, bool force) {
    // Choosing Custom keeps the numbers of the type shown before as a starting point for editing.
    if (type == kCustomType && !force) return;
    m_sizes = {};
    m_layout = {};
    model::LoadDefaultStaffSizes(m_sizes.table(), type, variant());
    model::LoadDefaultStaffLayout(m_layout.table(), type, variant());
    const model::StaffLayoutTable layout = m_layout.table();
    const int count = layout.size();
    m_v.staves = std::max(1, count);
    // The layout's set mark carries the number of systems; buildCustomLayout() stores it in the
    // same place.
    m_v.systems = std::clamp<int>(layout.setMark(), kSystems.minimum, kSystems.maximum);
    // An entry's distance is the gap after its staff, so the last entry holds the gap between
    // systems. With a single staff both spacings come from entry 0 and are equal.
    if (count > 0) {
        m_v.staffSpacing = layout.entry(0).distance();
        m_v.systemSpacing = layout.entry(count - 1).distance();
    }
    if (m_sizes.table().size() > 0) m_v.lineSpacing = m_sizes.table().height(0);
    // Reloading a type also resets the tempo, so a tempo chosen earlier lasts only until the
    // tables are loaded again.
    m_v.tempo = 120;
}

// The clamp keeps a part to types 0 and 1. In a new document the margins are replaced by the new
// type's, including any set through Page Setup; a part keeps its margins.
void NewDocumentPresenter::setSystemType(int type) {
    m_v.systemType = std::clamp(type, 0, systemTypeCount() - 1);
    applySystemType(m_v.systemType, false);
    if (m_mode == Mode::NewDocument) loadMargins();
}

void NewDocumentPresenter::applyPageSetup(const PageFormatBytes& format, int indent) {
    // The format goes in first because variant() reads the paper from it when the tables are
    // reloaded. Its margins are kept as given. With Custom nothing is reloaded and the user's
    // numbers stay.
    m_format = format;
    m_v.indent = indent;
    if (m_v.systemType != kCustomType) applySystemType(m_v.systemType, true);
}

void NewDocumentPresenter::setTempo(int unitWord, int bpm) {
    // Beats of the unit per minute as quarter notes: an eighth is half a quarter, a half two; a dot
    // (the high byte) adds half again.
    const int code = unitWord & 0xFF;
    // Codes other than 3 and 5 count as a quarter. A dotted half at 60 gives 60 * 2 * 1.5 = 180;
    // an eighth at 45 gives 22.5, which the added 0.5 rounds to 23.
    double quarters = code == 3 ? 2 : code == 5 ? 0.5 : 1;
    if (unitWord >> 8) quarters *= 1.5;
    m_v.tempo = std::max(1, int(bpm * quarters + 0.5));
}

// Turns the five numbers into a layout table, using the built-in Custom layout as a template for
// the fields not set here. It starts from the template each time, so it can run again after a
// refused OK.
void NewDocumentPresenter::buildCustomLayout() {
    model::StaffLayoutTableBytes loaded;
    model::LoadDefaultStaffLayout(loaded.table(), kCustomType, variant());
    const model::StaffLayoutTable from = loaded.table();
    const model::StaffLayoutTable to = m_layout.table();
    m_layout = {};
    to.setSetMark(std::uint16_t(m_v.systems));
    to.setCount(std::uint16_t(m_v.staves));
    // At least 1, so that base - 1 below is a valid index even when the template is empty.
    const int base = std::max(1, from.size());
    for (int j = 0; j < m_v.staves; ++j) {
        // Staves beyond the template repeat its last entry: with two template entries, four staves
        // copy entries 0, 1, 1 and 1.
        std::copy_n(from.entry(std::min(j, base - 1)).data(), store::StaffLayoutEntryRef::kSize, to.entry(j).data());
        const store::StaffLayoutEntryRef e = to.entry(j);
        // Three staves get staff, staff and system spacing, since the last gap leads to the next
        // system.
        e.setDistance(std::uint16_t(j + 1 < m_v.staves ? m_v.staffSpacing : m_v.systemSpacing));
        e.setPartStaffRef(std::uint8_t(j));
        e.setStaffNumber(std::uint8_t(j));
        // All staves share size entry 0, the one sizesForFit() sets to the line spacing.
        e.setSizeIndex(0);
        for (int v = 0; v < 4; ++v) e.setVoicePart(v, std::uint8_t(j));
    }
}

// Loads a fresh size table for the fit check. For Custom the height in entry 0 is replaced by the
// user's line spacing; the other types use their table as it is.
model::StaffSizeTableBytes NewDocumentPresenter::sizesForFit() const {
    model::StaffSizeTableBytes sizes;
    model::LoadDefaultStaffSizes(sizes.table(), m_v.systemType, variant());
    const model::StaffSizeTable t = sizes.table();
    if (m_v.systemType == kCustomType && t.size() > 0) t.setEntry(0, t.lines(0), std::int16_t(m_v.lineSpacing), t.spacing(0));
    return sizes;
}

// Adds a distance and a staff height for each staff of each system to the top margin, then takes
// off the gap after the last staff. Custom with 2 staves, 5 systems, spacings 150 and 220, height
// 95 and top margin 400: 400 + 5 * 560 - 220 + 1 = 2981.
int NewDocumentPresenter::neededHeight() const {
    // The Custom layout is built in a copy, so a query leaves this object's own layout alone.
    NewDocumentPresenter copy = *this;
    if (copy.m_v.systemType == kCustomType) copy.buildCustomLayout();
    model::StaffSizeTableBytes sizes = sizesForFit();
    const model::StaffSizeTable sizeTable = sizes.table();
    const model::StaffLayoutTable layout = copy.m_layout.table();
    const store::PageFormatRef f(const_cast<std::uint8_t*>(m_format.data()));
    long long needed = f.topMargin();
    int lastDistance = 0;
    for (int s = 0; s < m_v.systems; ++s)
        for (int i = 0; i < layout.size(); ++i) {
            const int size = layout.entry(i).sizeIndex();
            // A size index outside the table adds no height instead of reading past its end.
            const int height = size < sizeTable.size() ? sizeTable.height(size) : 0;
            lastDistance = layout.entry(i).distance();
            needed += lastDistance + height;
        }
    needed = needed - lastDistance + 1;
    // The sum is kept in 64 bits and capped so that it fits an int.
    return int(std::min<long long>(needed, 1 << 30));
}

bool NewDocumentPresenter::fits() const {
    const store::PageFormatRef f(const_cast<std::uint8_t*>(m_format.data()));
    // Strictly less: on a page 3300 high with no bottom margin, 3299 fits and 3300 does not.
    return neededHeight() < f.pageHeight() - f.bottomMargin();
}

// For Custom this must succeed before settings() is called, because only here does m_layout take
// on the edited numbers. The defaults are written after the fit check, so a refused page is never
// stored.
bool NewDocumentPresenter::accept(platform::EnfDocumentSettings* defaultsStore) {
    if (m_v.systemType == kCustomType) buildCustomLayout();
    if (!fits()) {
        platform::MessageBoxText(platform::loadQString(kPageTooSmallString), platform::MessageIcon::Warning);
        return false;
    }
    if (m_mode == Mode::NewDocument && defaultsStore) {
        const store::PageFormatRef f(m_format.data());
        NewDocumentDefaults d;
        d.systemType = m_v.systemType;
        d.staves = m_v.staves;
        d.systems = m_v.systems;
        d.staffSpacing = m_v.staffSpacing;
        d.systemSpacing = m_v.systemSpacing;
        d.lineSpacing = m_v.lineSpacing;
        d.paperClass = f.word(1);
        d.orientation = f.word(2);
        d.word3 = f.word(3);
        d.resolution = f.resolution();
        d.word5 = f.word(5);
        d.width = f.pageWidth();
        d.height = f.pageHeight();
        d.margins = {f.leftMargin(), f.topMargin(), f.rightMargin(), f.bottomMargin()};
        WriteNewDocumentDefaults(*defaultsStore, d);
    }
    return true;
}

// Texts are cut before the conversion to Latin-1, which yields at most one byte per character, so
// the limits hold in bytes too. Characters outside Latin-1 are lost. The clef choice is not part
// of the result; callers read it from values().
model::NewScoreSettings NewDocumentPresenter::settings() const {
    model::NewScoreSettings s;
    s.title = m_v.title.left(kTextLength).toLatin1().toStdString();
    s.composer = m_v.composer.left(kTextLength).toLatin1().toStdString();
    s.partName = m_v.partName.left(kPartNameLength).toLatin1().toStdString();
    s.systemType = m_v.systemType;
    s.variant = variant();
    s.customStaffHeight = m_v.lineSpacing;
    s.headerSwitches[0] = m_v.showTitle;
    s.headerSwitches[1] = m_v.showComposer;
    s.headerSwitches[2] = m_v.showPartName;
    s.systemCount = m_v.systems;
    s.stavesPerSystem = m_v.staves;
    s.pageFormat = m_format;
    s.layout = m_layout;
    s.tempo = m_v.tempo;
    s.firstSystemIndent = m_v.indent;
    return s;
}

// --- the dialog ---

NewDocumentDialog::NewDocumentDialog(NewDocumentPresenter& presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter), m_store(&platform::programSettings().enfDocument) {
    const bool part = presenter.mode() == NewDocumentPresenter::Mode::InsertPart;
    setWindowTitle(part ? platform::loadQString(kPartCaptionString) : tr("New Quintavera Document"));

    auto* header = new QGroupBox(tr("Score Header"), this);
    auto* headerGrid = new QGridLayout(header);
    m_showTitle = new QCheckBox(tr("&Title"), header);
    m_showComposer = new QCheckBox(tr("&Composer"), header);
    m_showPartName = new QCheckBox(tr("&Part Name"), header);
    m_title = new QLineEdit(header);
    m_title->setMaxLength(kTextLength);
    m_composer = new QLineEdit(header);
    m_composer->setMaxLength(kTextLength);
    m_partName = new QLineEdit(header);
    m_partName->setMaxLength(kPartNameLength);
    headerGrid->addWidget(m_showTitle, 0, 0);
    headerGrid->addWidget(m_title, 0, 1);
    headerGrid->addWidget(m_showComposer, 1, 0);
    headerGrid->addWidget(m_composer, 1, 1);
    headerGrid->addWidget(m_showPartName, 2, 0);
    headerGrid->addWidget(m_partName, 2, 1);

    auto* layoutBox = new QGroupBox(tr("Layout"), this);
    auto* grid = new QGridLayout(layoutBox);
    m_type = new QComboBox(layoutBox);
    const QString types[5] = {tr("Solo / Part"), tr("Piano"), tr("SA, TB"), tr("Duet"), tr("Custom")};
    // The list index is used directly as the system type, so the order of the names must match the
    // type numbers. A part offers only the first two.
    for (int i = 0; i < presenter.systemTypeCount(); ++i) m_type->addItem(types[i]);
    m_typeLabel = new QLabel(part ? platform::loadQString(kPartTypeLabelString) : tr("&System Type in Score"), layoutBox);
    m_typeLabel->setBuddy(m_type);
    grid->addWidget(m_typeLabel, 0, 0);
    grid->addWidget(m_type, 0, 1);
    const QString labels[5] = {tr("Staves p&er System"), tr("&Number of Systems"), tr("S&taff Spacing"),
                               tr("S&ystem Spacing"), tr("&Line Spacing")};
    // Labels, ranges and fields share one order, which readControls() and writeControls() also
    // rely on.
    const R ranges[5] = {NewDocumentPresenter::kStaves, NewDocumentPresenter::kSystems, NewDocumentPresenter::kStaffSpacing,
                         NewDocumentPresenter::kSystemSpacing, NewDocumentPresenter::kLineSpacing};
    for (int i = 0; i < 5; ++i) {
        auto* field = new framework::RangeField(layoutBox);
        field->setRange(ranges[i].minimum, ranges[i].maximum);
        field->setMaximumWidth(80);
        m_numbers[std::size_t(i)] = field;
        auto* l = new QLabel(labels[i], layoutBox);
        l->setBuddy(field);
        grid->addWidget(l, i + 1, 0);
        grid->addWidget(field, i + 1, 1);
    }
    m_clefs = new QCheckBox(tr("Insert Clef Signs &Automatically"), this);
    m_pageSetup = new QPushButton(tr("&Page Setup..."), this);
    m_tempo = new QPushButton(tr("Te&mpo..."), this);
    auto* side = new QVBoxLayout;
    side->addWidget(m_pageSetup);
    side->addWidget(m_tempo);
    side->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    side->addWidget(buttons);
    buttons->setOrientation(Qt::Vertical);
    auto* main = new QVBoxLayout;
    main->addWidget(header);
    main->addWidget(layoutBox);
    main->addWidget(m_clefs);
    auto* body = new QHBoxLayout(this);
    body->addLayout(main, 1);
    body->addLayout(side);
    // accept() is virtual, so OK reaches the override below with its checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    if (part) {
        m_title->setEnabled(false);
        m_composer->setEnabled(false);
        m_tempo->setEnabled(false);
    }
    // activated comes only from a user's choice, so setting the index in code does not start this
    // again. The controls are read while the old type still holds, which saves edited Custom
    // numbers before the switch; a bad number puts the old type back.
    connect(m_type, &QComboBox::activated, this, [this](int i) {
        if (!readControls()) {
            m_type->setCurrentIndex(m_presenter.values().systemType);
            return;
        }
        m_presenter.setSystemType(i);
        writeControls();
    });
    connect(m_pageSetup, &QPushButton::clicked, this, [this] {
        // Saves what was typed, as writeControls() below overwrites every control from the
        // presenter.
        if (!readControls()) return;
        PageSetupRequest request;
        request.format = m_presenter.pageFormat();
        request.scope = -1;
        if (!RunPageSetupDialog(request, this)) return;
        m_presenter.applyPageSetup(request.format, request.indent);
        writeControls();
    });
    connect(m_tempo, &QPushButton::clicked, this, [this] {
        framework::TempoRequest request;
        // The presenter keeps quarter notes per minute, so the request starts with the plain
        // quarter, which setTempo() counts as 1. No control shows the tempo, so none is refreshed
        // afterwards.
        request.unitWord = 4;
        request.bpm = std::clamp(m_presenter.values().tempo, TempoPresenter::kMinBpm, TempoPresenter::kMaxBpm);
        if (RunTempoDialog(request, this)) m_presenter.setTempo(request.unitWord, request.bpm);
    });
    writeControls();
}

void NewDocumentDialog::writeControls() {
    const NewDocumentPresenter::Values& v = m_presenter.values();
    m_title->setText(v.title);
    m_composer->setText(v.composer);
    m_partName->setText(v.partName);
    m_showTitle->setChecked(v.showTitle);
    m_showComposer->setChecked(v.showComposer);
    m_showPartName->setChecked(v.showPartName);
    m_clefs->setChecked(v.insertClefs);
    m_type->setCurrentIndex(v.systemType);
    const int numbers[5] = {v.staves, v.systems, v.staffSpacing, v.systemSpacing, v.lineSpacing};
    for (int i = 0; i < 5; ++i) {
        m_numbers[std::size_t(i)]->setValue(numbers[i]);
        // The numbers can be edited only for Custom; for other types they show what the tables
        // gave.
        m_numbers[std::size_t(i)]->setEnabled(m_presenter.numbersEditable());
    }
}

// Reads all numbers into a local array before changing any value, so a rejected field leaves the
// presenter as it was. For types other than Custom the fields are not read and the values stay.
bool NewDocumentDialog::readControls() {
    NewDocumentPresenter::Values& v = m_presenter.values();
    int numbers[5] = {v.staves, v.systems, v.staffSpacing, v.systemSpacing, v.lineSpacing};
    if (m_presenter.numbersEditable())
        for (int i = 0; i < 5; ++i)
            if (!m_numbers[std::size_t(i)]->read(numbers[i])) return false;
    v.staves = numbers[0], v.systems = numbers[1], v.staffSpacing = numbers[2], v.systemSpacing = numbers[3],
    v.lineSpacing = numbers[4];
    // In part mode these fields are disabled, and the score's own title and composer stay in the
    // values at full read length.
    if (m_title->isEnabled()) v.title = m_title->text();
    if (m_composer->isEnabled()) v.composer = m_composer->text();
    v.partName = m_partName->text();
    v.showTitle = m_showTitle->isChecked();
    v.showComposer = m_showComposer->isChecked();
    v.showPartName = m_showPartName->isChecked();
    v.insertClefs = m_clefs->isChecked();
    return true;
}

// Either failure leaves the dialog open with the user's entries in place.
void NewDocumentDialog::accept() {
    if (!readControls()) return;
    if (!m_presenter.accept(m_store)) return;
    QDialog::accept();
}

bool RunNewDocumentDialog(model::NewScoreSettings& out, QWidget* parent, bool* insertClefs) {
    // Declared before the dialog, which holds a reference to it, and so destroyed after it. Both
    // outputs are left untouched on Cancel.
    NewDocumentPresenter presenter(ReadNewDocumentDefaults(platform::programSettings().enfDocument),
                                   NewDocumentPresenter::Mode::NewDocument);
    NewDocumentDialog dialog(presenter, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    out = presenter.settings();
    if (insertClefs) *insertClefs = presenter.values().insertClefs;
    return true;
}

bool RunNewPartDialog(model::NewScoreSettings& out, const QString& scoreTitle, const QString& scoreComposer,
                      QWidget* parent, bool* insertClefs) {
    // The stored defaults supply the page format; the type starts at 0 and its numbers come from
    // the tables. Part mode does not write the defaults back on OK.
    NewDocumentPresenter presenter(ReadNewDocumentDefaults(platform::programSettings().enfDocument),
                                   NewDocumentPresenter::Mode::InsertPart, scoreTitle, scoreComposer);
    NewDocumentDialog dialog(presenter, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    out = presenter.settings();
    if (insertClefs) *insertClefs = presenter.values().insertClefs;
    return true;
}

}  // namespace dialogs
