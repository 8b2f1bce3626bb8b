/*
 * Builds a RIFX tree node by node and turns it into file bytes. Plain nodes are placed in an
 * arena, while nodes holding heap text are kept in m_owned; both kinds hang in the same tree.
 * Opening a page, then a system, then a staff moves a cursor, and a chunk created without a parent
 * goes under the staff at that cursor. The factories catch allocation failures, answer null and
 * set m_error, which nothing clears again, so a caller can make a run of calls and test error()
 * once at the end.
 */
#include "niff/niff_form.h"

#include <new>

#include "platform/temp_files.h"

namespace niff {

CNiffForm::CNiffForm(std::uint32_t formType, std::unique_ptr<NiffArena> storage)
    : CNiffListChunk(formType, kRifxId), m_arena(storage ? std::move(storage) : std::make_unique<NiffArena>()) {
    // A recycled arena has to be emptied before the two lists below are placed in it; a reset
    // after that would take their storage away.
    m_arena->reset();
    m_setup = CreateList(this, fourcc("setp"));
    m_data = CreateList(this, fourcc("data"));
}

void CNiffForm::checkAllocation() {
    // The throw comes once and then the countdown rests at 0. With 2 set, the first call lowers it
    // to 1 and passes, the second reaches 0 and throws, and the third passes again.
    if (m_failCountdown > 0 && --m_failCountdown == 0) throw std::bad_alloc();
}

CNiffListChunk* CNiffForm::resolveParent(CNiffListChunk* parent) const {
    if (parent) return parent;
    // Indices need no upper check: the open methods move the cursor only to entries they have just
    // completed. After OpenPage or OpenSystem the staff is -1, so null is the answer until
    // OpenStaff succeeds.
    if (m_curPage < 0 || m_curSystem < 0 || m_curStaff < 0) return nullptr;
    return m_pages[m_curPage].systems[m_curSystem].staves[m_curStaff];
}

std::uint8_t* CNiffForm::allocateNode(std::size_t n) {
    checkAllocation();
    return static_cast<std::uint8_t*>(m_arena->allocate(n));
}

std::unique_ptr<NiffArena> CNiffForm::Recycle(std::unique_ptr<CNiffForm> form) {
    if (!form) return nullptr;
    // The arena is taken out first because destroying the form would free it. It is reset only
    // once the form is gone, since the form's nodes lie inside it.
    std::unique_ptr<NiffArena> arena = std::move(form->m_arena);
    form.reset();  // touches only the heap nodes, never the arena's
    arena->reset();
    return arena;
}

CNiffChunk* CNiffForm::createChunk(CNiffListChunk* parent, std::uint32_t id, std::uint32_t fixedLength) {
    parent = resolveParent(parent);
    if (!parent) {  // no staff open: a caller's fault, answered like a failed allocation
        m_error = true;
        return nullptr;
    }
    try {
        // Allocation comes before AddChild, so a failure here leaves the parent's children
        // untouched.
        std::uint8_t* raw = allocateNode(CNiffChunk::storageSize(fixedLength));
        return parent->AddChild(new (raw) CNiffChunk(id, fixedLength));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

CNiffTag* CNiffForm::addTag(CNiffChunk* chunk, std::uint8_t id, std::uint8_t length) {
    if (!chunk) {
        m_error = true;
        return nullptr;
    }
    // A refused tag answers null without setting m_error, so null from this method does not by
    // itself mean that the form is broken.
    if (!chunk->acceptsTags()) return nullptr;
    try {
        CNiffTag* tag = new (allocateNode(CNiffTag::storageSize(length))) CNiffTag(id, length);
        chunk->AddTag(tag);
        return tag;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

CNiffListChunk* CNiffForm::CreateList(CNiffListChunk* parent, std::uint32_t listType) {
    if (!parent) parent = resolveParent(parent);
    if (!parent) {
        m_error = true;
        return nullptr;
    }
    try {
        CNiffListChunk* list = new (allocateNode(sizeof(CNiffListChunk))) CNiffListChunk(listType);
        parent->AddChild(list);
        return list;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

CNiffListChunk* CNiffForm::OpenPage() {
    try {
        // The bookkeeping entry comes before the list: were it to fail afterwards, the tree would
        // hold a page that m_pages does not know. If the list fails instead, the entry is popped
        // again.
        m_pages.push_back({nullptr, {}});
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
    CNiffListChunk* list = CreateList(m_data, fourcc("page"));
    if (!list) {
        m_pages.pop_back();
        return nullptr;
    }
    m_pages.back().list = list;
    m_curPage = int(m_pages.size()) - 1;
    // The old system and staff numbers belong to another page and must not be combined with the
    // new one.
    m_curSystem = -1;
    m_curStaff = -1;
    return list;
}

CNiffListChunk* CNiffForm::OpenSystem(int page) {
    if (page < 0) page = m_curPage;
    if (page < 0 || page >= int(m_pages.size())) {
        m_error = true;
        return nullptr;
    }
    PageEntry& entry = m_pages[page];
    try {
        entry.systems.push_back({nullptr, {}});
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
    // The entry reference stays valid across this call because CreateList never changes m_pages.
    CNiffListChunk* list = CreateList(entry.list, fourcc("syst"));
    if (!list) {
        entry.systems.pop_back();
        return nullptr;
    }
    entry.systems.back().list = list;
    // Naming an earlier page moves the cursor back to it, so later calls that leave the page out
    // continue there.
    m_curPage = page;
    m_curSystem = int(entry.systems.size()) - 1;
    m_curStaff = -1;
    return list;
}

CNiffListChunk* CNiffForm::OpenStaff(int system, int page) {
    if (page < 0) page = m_curPage;
    if (system < 0) system = m_curSystem;
    // The page is tested before m_pages[page] is read, so the order of these conditions matters. A
    // system left out is the current system number, looked up in whichever page was chosen.
    if (page < 0 || page >= int(m_pages.size()) || system < 0 ||
        system >= int(m_pages[page].systems.size())) {
        m_error = true;
        return nullptr;
    }
    SystemEntry& entry = m_pages[page].systems[system];
    try {
        entry.staves.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
    CNiffListChunk* list = CreateList(entry.list, fourcc("staf"));
    if (!list) {
        entry.staves.pop_back();
        return nullptr;
    }
    entry.staves.back() = list;
    m_curPage = page;
    m_curSystem = system;
    m_curStaff = int(entry.staves.size()) - 1;
    return list;
}

CNiffChunkLengthTable* CNiffForm::createLengthTable(bool is6b) {
    try {
        auto* table = new (allocateNode(sizeof(CNiffChunkLengthTable))) CNiffChunkLengthTable(is6b);
        m_setup->AddChild(table);
        return table;
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

CNiffStringTable* CNiffForm::CreateStringTable() {
    try {
        checkAllocation();
        // Room is made first so that push_back has no need to grow the vector. Growth moves only
        // the owning pointers, so nodes already linked into the tree keep their addresses.
        m_owned.reserve(m_owned.size() + 1);
        m_owned.push_back(std::make_unique<CNiffStringTable>());
        return static_cast<CNiffStringTable*>(m_setup->AddChild(m_owned.back().get()));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

CNiffInfoItem* CNiffForm::createInfo(CNiffListChunk* info, std::uint32_t id) {
    // Unlike the chunk factories, a null parent is an error here and does not fall back to the
    // open staff.
    if (!info) {
        m_error = true;
        return nullptr;
    }
    try {
        checkAllocation();
        m_owned.reserve(m_owned.size() + 1);
        m_owned.push_back(std::make_unique<CNiffInfoItem>(id));
        return static_cast<CNiffInfoItem*>(info->AddChild(m_owned.back().get()));
    } catch (const std::bad_alloc&) {
        m_error = true;
        return nullptr;
    }
}

std::vector<std::uint8_t> CNiffForm::bytes() const {
    std::vector<std::uint8_t> file;
    writeTo(file);
    return file;
}

void CNiffForm::writeTo(std::vector<std::uint8_t>& file) const {
    // The 8 bytes are the form's own id and size fields, which size() leaves out. Another kWide
    // bytes are there only while writing; with size() at 100 the vector ends at 108 bytes. It must
    // have its full length before data() is taken, because NiffOut gets a bare pointer.
    file.resize(std::size_t(size()) + 8 + NiffOut::kWide);
    NiffOut out{file.data()};
    Write(out);
    file.resize(std::size_t(size()) + 8);
}

bool writeNiffFile(const CNiffForm& form, const std::filesystem::path& target, std::string* error) {
    std::vector<std::uint8_t> data;
    try {
        // The image is complete in memory before the target is touched, so running out of memory
        // here leaves the file on disk alone.
        data = form.bytes();
    } catch (const std::bad_alloc&) {
        if (error) *error = "not enough memory to write " + target.string();
        return false;
    }
    return platform::writeFileAtomically(target, data, error);
}

}  // namespace niff
