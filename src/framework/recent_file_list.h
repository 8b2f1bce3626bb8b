// The most-recently-used file list of the File menu: newest first, at most `size` entries, kept in
// the settings section named by a string id, entries "File1", "File2" ...
#pragma once

#include <QStringList>
#include <cstdint>

namespace framework {

class RecentFileList {
public:
    RecentFileList(std::uint32_t sectionId, int size);
    void load();
    void save() const;
    // Puts the path first, dropping an older entry of the same path and the oldest beyond the size.
    void add(const QString& path);
    void remove(int index);
    const QStringList& entries() const { return m_entries; }
    int size() const { return m_size; }

private:
    std::uint32_t m_sectionId;
    int m_size;
    QStringList m_entries;
};

}  // namespace framework
