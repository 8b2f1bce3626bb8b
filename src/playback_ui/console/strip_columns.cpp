#include "playback_ui/console/strip_columns.h"

#include <algorithm>

#include "midi/objects/name_sets.h"
#include "midi/ports/port_settings.h"
#include "playback_ui/controls/vl_combo_box.h"

namespace playback_ui {
namespace {

// What a column's control needs at least and the room before it, in pixels; `fixed` controls
// keep their width and are centred in a column widened for its header.
struct ColumnRule {
    int controlWidth;
    int gapBefore;
    bool fixed;
};
constexpr ColumnRule kRules[kStripKinds] = {
    {14, 0, false},  {18, 12, true},  {93, 0, false}, {88, 10, false}, {32, 6, false},
    {32, 1, false},  {14, 5, true},   {96, 4, false}, {14, 4, true},   {14, 3, true},
    {72, 3, false},  {22, 4, false},  {72, 4, false}, {20, 3, false},  {28, 5, false},
};
constexpr int kComboHeight = 20;  // the strip's combo boxes: 4/5 of its 26-pixel row
constexpr int kHeaderInset = 2;   // on each side of a header's text
constexpr int kButtonFrame = 12;  // a push button's frame and padding around its text

int widest(const QFontMetrics& fm, const QStringList& texts) {
    int w = 0;
    for (const QString& t : texts) w = std::max(w, fm.horizontalAdvance(t));
    return w;
}

}  // namespace

int StripColumns::comboChrome(int comboHeight) { return comboHeight + 1 + 2 * CComboTextField::kTextInset + 1; }

StripColumns::StripColumns(const QFontMetrics& fm, const QStringList& portNames, const QStringList& instrumentNames) {
    std::array<int, kStripKinds> need{};
    for (int k = 0; k < kStripKinds; ++k) need[std::size_t(k)] = kRules[k].controlWidth;
    const int chrome = comboChrome(kComboHeight);
    need[kStripTrackNumber] = std::max(need[kStripTrackNumber], fm.horizontalAdvance(QStringLiteral("127")) + 2);
    need[kStripChannel] = std::max(need[kStripChannel], fm.horizontalAdvance(QStringLiteral(" 16")) + chrome);
    need[kStripPort] = std::max(need[kStripPort], widest(fm, portNames) + chrome);
    need[kStripInstrument] = std::max(need[kStripInstrument], widest(fm, instrumentNames) + chrome);
    need[kStripVolumeValue] = std::max(need[kStripVolumeValue], fm.horizontalAdvance(QStringLiteral("127")) + 2);
    need[kStripPanValue] = std::max(need[kStripPanValue], fm.horizontalAdvance(QStringLiteral("-64")) + 2);
    need[kStripTransposition] = std::max(need[kStripTransposition], fm.horizontalAdvance(QStringLiteral("-24")) + chrome);

    m_headers = {
        {QStringLiteral("Track"), kStripTrackNumber, kStripTrackNumber, Qt::AlignHCenter},
        {QStringLiteral("Voice"), kStripValueLabel, kStripValueLabel, Qt::AlignHCenter},
        {QStringLiteral("Part Name"), kStripNameEdit, kStripNameEdit, Qt::AlignLeft},
        {QStringLiteral("Chan/Port/Lock"), kStripChannel, kStripLock, Qt::AlignHCenter},
        {QStringLiteral("Set Instrument ..."), kStripInstrument, kStripInstrument, Qt::AlignHCenter},
        {QStringLiteral("Mute"), kStripMute, kStripMute, Qt::AlignHCenter},
        {QStringLiteral("Solo"), kStripSolo, kStripSolo, Qt::AlignHCenter},
        {QStringLiteral("Volume"), kStripVolume, kStripVolumeValue, Qt::AlignHCenter},
        {QStringLiteral("Pan"), kStripPan, kStripPanValue, Qt::AlignHCenter},
        {QStringLiteral("Transp."), kStripTransposition, kStripTransposition, Qt::AlignHCenter},
    };
    // A header wider than its columns widens the last of them. The instrument header is a button.
    for (const StripHeader& h : m_headers) {
        const int text = fm.horizontalAdvance(h.text) + 2 * kHeaderInset + (h.firstKind == kStripInstrument ? kButtonFrame : 0);
        int span = 0;
        for (int k = h.firstKind; k <= h.lastKind; ++k) span += need[std::size_t(k)] + (k > h.firstKind ? kRules[k].gapBefore : 0);
        if (span < text) need[std::size_t(h.lastKind)] += text - span;
    }
    int x = 0;
    for (int k = 0; k < kStripKinds; ++k) {
        if (k == kStripHiddenName) continue;  // stands under the name edit
        x += kRules[k].gapBefore;
        m_x[std::size_t(k)] = x;
        m_width[std::size_t(k)] = need[std::size_t(k)];
        x += need[std::size_t(k)];
    }
    m_x[kStripHiddenName] = m_x[kStripNameEdit];
    m_width[kStripHiddenName] = m_width[kStripNameEdit];
}

int StripColumns::controlWidth(int kind) const {
    return kRules[kind].fixed ? std::min(kRules[kind].controlWidth, width(kind)) : width(kind);
}

QRect StripColumns::headerRect(const StripHeader& h, int top, int height) const {
    const int left = x(h.firstKind);
    return QRect(left, top, x(h.lastKind) + width(h.lastKind) - left, height);
}

QStringList StripPortNames() {
    QStringList names;
    const midi::PortSettingsTable& table = midi::portSettingsTable();
    for (int p = 0; p < table.portCount(); ++p) {
        const QString name = QString::fromStdString(table.row(p).name);
        names << (name.isEmpty() ? QString::number(p + 1) : name);
    }
    return names;
}

QStringList StripInstrumentNames() {
    QStringList names;
    // Sets 0 and 1 hold every instrument text of the string table; the custom set is the user's.
    for (int set : {0, 1})
        for (int n = 0; n < 128; ++n) names << QString::fromStdString(midi::GetInstrumentName(n, set));
    for (int n = 0; n < 128; ++n) names << QString::fromStdString(midi::GetDrumKitName(n));
    return names;
}

}  // namespace playback_ui
