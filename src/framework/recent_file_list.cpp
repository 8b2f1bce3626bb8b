/*
 * Keeps a bounded list of distinct paths in memory and copies it from and to numbered settings
 * entries; changes last only once save is called.
 */
#include "framework/recent_file_list.h"

#include "platform/settings.h"

namespace framework {
namespace {
QString entryName(int i) { return QStringLiteral("File%1").arg(i + 1); }
}  // namespace

RecentFileList::RecentFileList(std::uint32_t sectionId, int size) : m_sectionId(sectionId), m_size(size) {}

void RecentFileList::load() {
    m_entries.clear();
    for (int i = 0; i < m_size; ++i) {
        const QString path = platform::GetSectionValue(m_sectionId, entryName(i)).toString();
        if (!path.isEmpty() && !m_entries.contains(path)) m_entries.push_back(path);
    }
}

void RecentFileList::save() const {
    // Past the end value(i) is an empty string, which overwrites entries left from a longer list;
    // load skips such blanks.
    for (int i = 0; i < m_size; ++i) platform::SetSectionValue(m_sectionId, entryName(i), m_entries.value(i));
}

void RecentFileList::add(const QString& path) {
    if (path.isEmpty()) return;
    // Removing first avoids duplicates: adding B to A, B gives B, A.
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > m_size) m_entries.removeLast();
}

void RecentFileList::remove(int index) {
    if (index >= 0 && index < m_entries.size()) m_entries.removeAt(index);
}

}  // namespace framework
