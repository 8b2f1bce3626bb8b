#include "platform/scanner/sane_scan_source.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>
#include <sane/sane.h>

#include <cerrno>

#include <condition_variable>
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <future>
#include <mutex>

#include "platform/shared_library.h"

// SANE backends built on the library's thread helper run their reader in a thread that asks for
// asynchronous cancellation, and a cancel (sane_cancel, or the end of a frame) closes the reader's
// pipe and cancels it. An asynchronous cancel lands wherever the reader is: inside malloc at its
// start, in the C library's message catalogue on its error path. The thread then dies holding the
// C library's locks, and its own exit, or the next allocation of another thread, waits on them for
// ever. This process keeps every thread on deferred cancellation, which acts only at cancellation
// points (a blocked write, a sleep) where the C library holds no lock; a reader's loop of writes
// and sleeps is still cancelled at once. The definition here takes the place of the C library's
// for the backends the scanner library loads (the link exports it, see CMakeLists.txt).
extern "C" int pthread_setcanceltype(int type, int* oldType) {
    using SetCancelType = int (*)(int, int*);
    static const auto next = reinterpret_cast<SetCancelType>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!next) return ENOSYS;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

namespace platform::scanner {

namespace {

// The scanner library is opened when scanning is first asked for, not when the program starts:
// it brings its own libraries, some milliseconds of loading that a start-up would pay for nothing.
#define QV_SANE_FUNCTIONS(X)                                                                             \
    X(sane_init) X(sane_exit) X(sane_strstatus) X(sane_get_devices) X(sane_open) X(sane_close)            \
    X(sane_get_option_descriptor) X(sane_control_option) X(sane_start) X(sane_get_parameters) X(sane_read) \
    X(sane_cancel)

struct SaneApi {
#define QV_SANE_POINTER(name) decltype(&::name) name = nullptr;
    QV_SANE_FUNCTIONS(QV_SANE_POINTER)
#undef QV_SANE_POINTER
};

SaneApi g_sane;
std::string g_loadFailure;  // written once, before openSane's first answer

// Opens the library once; false when it or one of its functions is missing (g_loadFailure says why).
bool openSane() {
    static const bool opened = [] {
        // Never closed: backends it loaded may still run threads at exit.
        platform::SharedLibrary lib(QV_SANE_SONAME, "the scanner library");
        SaneApi api;
#define QV_SANE_LOOKUP(name) lib.resolve(api.name, #name) &&
        const bool found = QV_SANE_FUNCTIONS(QV_SANE_LOOKUP) true;
#undef QV_SANE_LOOKUP
        if (!found) {
            g_loadFailure = lib.failure();
            return false;
        }
        g_sane = api;
        return true;
    }();
    return opened;
}

// Only reached once openSane succeeded (a handle or a started library implies it).
const SaneApi& sane() { return g_sane; }

std::atomic<int> g_offThreadCalls{0};

// The one thread every library call runs on, kept until the program ends; the library is
// started on it once and left there at exit.
class ScannerThread {
public:
    ScannerThread() : m_thread([this] { loop(); }) {}
    ~ScannerThread() {
        post([this] {
            if (m_initialised) sane().sane_exit();
            m_stop = true;
        });
        m_thread.join();
    }

    std::thread::id id() const { return m_thread.get_id(); }

    template <class F>
    auto run(F f) -> decltype(f()) {
        if (std::this_thread::get_id() == id()) return f();
        // Shared with the job, so the task outlives the caller's wait however the threads interleave.
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto answer = task->get_future();
        post([task] { (*task)(); });
        return answer.get();
    }

    bool initialise() {
        return run([this] {
            if (!m_triedInit) {
                m_triedInit = true;
                SANE_Int version = 0;
                m_initialised = openSane() && sane().sane_init(&version, nullptr) == SANE_STATUS_GOOD;
            }
            return m_initialised;
        });
    }

private:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    void loop() {
        while (!m_stop) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;  // touched on the scanner thread only
    bool m_triedInit = false;
    bool m_initialised = false;
    std::thread m_thread;  // last, so the members above exist when it starts
};

ScannerThread& scannerThread() {
    static ScannerThread thread;
    return thread;
}

// Every library call but sane_cancel goes through here.
void onScannerThread() {
    if (std::this_thread::get_id() != scannerThread().id()) ++g_offThreadCalls;
}

ScanStatus statusOf(SANE_Status s) { return ScanStatus(int(s)); }

ScanOption describe(const SANE_Option_Descriptor& d) {
    ScanOption o;
    o.name = d.name ? d.name : "";
    o.title = d.title ? d.title : "";
    switch (d.type) {
        case SANE_TYPE_BOOL: o.type = ScanOptionType::Bool; break;
        case SANE_TYPE_INT: o.type = ScanOptionType::Int; break;
        case SANE_TYPE_FIXED: o.type = ScanOptionType::Fixed; break;
        case SANE_TYPE_STRING: o.type = ScanOptionType::String; break;
        case SANE_TYPE_BUTTON: o.type = ScanOptionType::Button; break;
        default: o.type = ScanOptionType::Group; break;
    }
    switch (d.unit) {
        case SANE_UNIT_PIXEL: o.unit = ScanUnit::Pixel; break;
        case SANE_UNIT_BIT: o.unit = ScanUnit::Bit; break;
        case SANE_UNIT_MM: o.unit = ScanUnit::Mm; break;
        case SANE_UNIT_DPI: o.unit = ScanUnit::Dpi; break;
        case SANE_UNIT_PERCENT: o.unit = ScanUnit::Percent; break;
        case SANE_UNIT_MICROSECOND: o.unit = ScanUnit::Microsecond; break;
        default: o.unit = ScanUnit::None; break;
    }
    o.active = SANE_OPTION_IS_ACTIVE(d.cap);
    o.settable = SANE_OPTION_IS_SETTABLE(d.cap);
    const auto number = [&](SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        o.hasRange = true;
        o.min = number(d.constraint.range->min);
        o.max = number(d.constraint.range->max);
        o.quant = number(d.constraint.range->quant);
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        // The first word is the count.
        for (SANE_Int i = 1; i <= d.constraint.word_list[0]; ++i) o.words.push_back(number(d.constraint.word_list[i]));
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
        for (const SANE_String_Const* s = d.constraint.string_list; *s; ++s) o.strings.emplace_back(*s);
    }
    return o;
}

}  // namespace

std::string scanStatusText(ScanStatus status) {
    if (!openSane()) return "scanner status " + std::to_string(int(status));
    return sane().sane_strstatus(SANE_Status(int(status)));
}

SaneScanSource::SaneScanSource() { scannerThread(); }

SaneScanSource::~SaneScanSource() { close(); }

std::thread::id SaneScanSource::scannerThreadId() { return scannerThread().id(); }
int SaneScanSource::callsOffScannerThread() { return g_offThreadCalls.load(); }

std::string SaneScanSource::loadFailure() { return openSane() ? std::string() : g_loadFailure; }

bool SaneScanSource::libraryInstalled() { return ::access(QV_SANE_PATH, R_OK) == 0; }

bool SaneScanSource::init() { return scannerThread().initialise(); }

std::vector<ScanDevice> SaneScanSource::listDevices() {
    if (!init()) return {};
    return scannerThread().run([] {
        onScannerThread();
        std::vector<ScanDevice> found;
        const SANE_Device** list = nullptr;
        if (sane().sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list) return found;
        for (const SANE_Device** d = list; *d; ++d)
            found.push_back({(*d)->name ? (*d)->name : "", (*d)->vendor ? (*d)->vendor : "",
                             (*d)->model ? (*d)->model : "", (*d)->type ? (*d)->type : ""});
        return found;
    });
}

ScanStatus SaneScanSource::open(const std::string& device) {
    close();
    if (!init()) return ScanStatus::Unsupported;
    return scannerThread().run([&] {
        onScannerThread();
        SANE_Handle h = nullptr;
        const SANE_Status s = sane().sane_open(device.c_str(), &h);
        if (s != SANE_STATUS_GOOD) return statusOf(s);
        m_handle = h;
        loadOptions();
        return ScanStatus::Good;
    });
}

void SaneScanSource::close() {
    if (!m_handle.load()) return;
    scannerThread().run([this] {
        onScannerThread();
        sane().sane_close(m_handle.exchange(nullptr));
        m_options.clear();
    });
}

void SaneScanSource::loadOptions() {
    m_options.clear();
    SANE_Handle h = m_handle.load();
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor* d = sane().sane_get_option_descriptor(h, i);
        if (!d) break;
        if (d->name && *d->name) m_options.emplace(d->name, i);
    }
}

int SaneScanSource::optionIndex(const std::string& name) const {
    const auto it = m_options.find(name);
    return it == m_options.end() ? -1 : it->second;
}

std::optional<ScanOption> SaneScanSource::findOption(const std::string& name) {
    if (!m_handle.load()) return std::nullopt;
    return scannerThread().run([&]() -> std::optional<ScanOption> {
        onScannerThread();
        const int i = optionIndex(name);
        const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane().sane_get_option_descriptor(m_handle.load(), i);
        if (!d) return std::nullopt;
        return describe(*d);
    });
}

std::vector<ScanOption> SaneScanSource::listOptions() {
    if (!m_handle.load()) return {};
    return scannerThread().run([&] {
        onScannerThread();
        std::vector<ScanOption> out;
        for (SANE_Int i = 1;; ++i) {
            const SANE_Option_Descriptor* d = sane().sane_get_option_descriptor(m_handle.load(), i);
            if (!d) break;
            if (d->type == SANE_TYPE_GROUP || (d->name && *d->name)) out.push_back(describe(*d));
        }
        return out;
    });
}

ScanStatus SaneScanSource::getString(const std::string& name, std::string& value) {
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        const int i = optionIndex(name);
        const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane().sane_get_option_descriptor(m_handle.load(), i);
        if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || !SANE_OPTION_IS_ACTIVE(d->cap))
            return ScanStatus::Unsupported;
        std::vector<char> text(std::size_t(d->size) + 1, '\0');
        const SANE_Status r = sane().sane_control_option(m_handle.load(), i, SANE_ACTION_GET_VALUE, text.data(), nullptr);
        if (r == SANE_STATUS_GOOD) value.assign(text.data(), strnlen(text.data(), std::size_t(d->size)));
        return statusOf(r);
    });
}

ScanStatus SaneScanSource::getNumber(const std::string& name, double& value) {
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        const int i = optionIndex(name);
        const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane().sane_get_option_descriptor(m_handle.load(), i);
        if (!d || d->size != SANE_Int(sizeof(SANE_Word)) ||
            (d->type != SANE_TYPE_BOOL && d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return ScanStatus::Unsupported;
        SANE_Word w = 0;
        const SANE_Status s = sane().sane_control_option(m_handle.load(), i, SANE_ACTION_GET_VALUE, &w, nullptr);
        if (s == SANE_STATUS_GOOD) value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
        return statusOf(s);
    });
}

ScanStatus SaneScanSource::setNumber(const std::string& name, double& value) {
    if (!m_handle.load()) return ScanStatus::Invalid;
    const ScanStatus s = scannerThread().run([&] {
        onScannerThread();
        const int i = optionIndex(name);
        const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane().sane_get_option_descriptor(m_handle.load(), i);
        if (!d || d->size != SANE_Int(sizeof(SANE_Word)) || !SANE_OPTION_IS_SETTABLE(d->cap) ||
            !SANE_OPTION_IS_ACTIVE(d->cap) ||
            (d->type != SANE_TYPE_BOOL && d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
            return ScanStatus::Unsupported;
        SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(value)
                      : d->type == SANE_TYPE_BOOL ? (value != 0 ? SANE_TRUE : SANE_FALSE)
                                                  : SANE_Word(value < 0 ? value - 0.5 : value + 0.5);
        SANE_Int info = 0;
        const SANE_Status r = sane().sane_control_option(m_handle.load(), i, SANE_ACTION_SET_VALUE, &w, &info);
        if (info & SANE_INFO_RELOAD_OPTIONS) loadOptions();
        return statusOf(r);
    });
    if (s != ScanStatus::Good) return s;
    return getNumber(name, value);
}

ScanStatus SaneScanSource::setString(const std::string& name, std::string& value) {
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        const int i = optionIndex(name);
        const SANE_Option_Descriptor* d = i < 0 ? nullptr : sane().sane_get_option_descriptor(m_handle.load(), i);
        if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || !SANE_OPTION_IS_SETTABLE(d->cap) ||
            !SANE_OPTION_IS_ACTIVE(d->cap))
            return ScanStatus::Unsupported;
        std::vector<char> text(std::size_t(d->size), '\0');
        std::strncpy(text.data(), value.c_str(), text.size() - 1);
        SANE_Int info = 0;
        const SANE_Status r = sane().sane_control_option(m_handle.load(), i, SANE_ACTION_SET_VALUE, text.data(), &info);
        if (info & SANE_INFO_RELOAD_OPTIONS) loadOptions();
        if (r != SANE_STATUS_GOOD) return statusOf(r);
        std::fill(text.begin(), text.end(), '\0');
        if (sane().sane_control_option(m_handle.load(), i, SANE_ACTION_GET_VALUE, text.data(), nullptr) == SANE_STATUS_GOOD)
            value.assign(text.data(), strnlen(text.data(), text.size()));
        return ScanStatus::Good;
    });
}

ScanStatus SaneScanSource::start() {
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        return statusOf(sane().sane_start(m_handle.load()));
    });
}

ScanStatus SaneScanSource::getParameters(ScanParameters& p) {
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        SANE_Parameters sp{};
        const SANE_Status s = sane().sane_get_parameters(m_handle.load(), &sp);
        if (s == SANE_STATUS_GOOD)
            p = {ScanFrameFormat(int(sp.format)), sp.last_frame != SANE_FALSE, sp.bytes_per_line, sp.pixels_per_line,
                 sp.lines, sp.depth};
        return statusOf(s);
    });
}

ScanStatus SaneScanSource::read(std::span<std::uint8_t> buffer, int& length) {
    length = 0;
    if (!m_handle.load()) return ScanStatus::Invalid;
    return scannerThread().run([&] {
        onScannerThread();
        SANE_Int got = 0;
        const SANE_Int max = SANE_Int(std::min<std::size_t>(buffer.size(), 1u << 30));
        const SANE_Status s = sane().sane_read(m_handle.load(), buffer.data(), max, &got);
        length = std::clamp(int(got), 0, int(max));
        return statusOf(s);
    });
}

void SaneScanSource::cancel() {
    if (SANE_Handle h = m_handle.load()) sane().sane_cancel(h);
}

std::string SaneScanSource::statusText(ScanStatus status) const { return scanStatusText(status); }

}  // namespace platform::scanner
