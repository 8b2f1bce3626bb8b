/*
 * Joins the MIDI layer to the ALSA sequencer through a single client handle. Connecting looks a
 * port name up in the current port list and subscribes one of the client's own ports to it.
 * Outgoing bytes are encoded into sequencer events and delivered at once to the subscribers, while
 * a reader thread decodes incoming events back into bytes for the handler. m_sendMutex keeps
 * sending, output port changes and the reader's fetches from using the handle at the same time.
 */
#include "midi/ports/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <cstring>

namespace midi {
namespace {

constexpr const char* kClientName = "Quintavera";
constexpr int kEncoderBufferBytes = 256;  // longer system-exclusive messages are sent in pieces
constexpr int kPollTimeoutMs = 100;       // how soon the reader notices that it should stop

snd_seq_t* seqOf(void* p) { return static_cast<snd_seq_t*>(p); }

// Replaces ALSA's default handler, which prints to standard error; failures are reported through
// return values instead. The setting holds for the whole process.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::unique_ptr<AlsaSequencer> AlsaSequencer::open(std::string* error) {
    snd_lib_error_set_handler(quietAlsaErrors);
    snd_seq_t* seq = nullptr;
    // Non-blocking mode makes a read from an empty queue return an error at once, which is how the
    // reader's inner loop ends.
    if (const int rc = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK); rc < 0) {
        if (error) *error = std::string("no ALSA sequencer: ") + snd_strerror(rc);
        return nullptr;
    }
    std::unique_ptr<AlsaSequencer> s(new AlsaSequencer);
    s->m_seq = seq;
    // 0 is a valid port number, so closed devices need -1 rather than the array's initial zeros.
    s->m_outputPorts.fill(-1);
    snd_seq_set_client_name(seq, kClientName);
    s->m_client = snd_seq_client_id(seq);
    // Capabilities are seen from the other clients: they write to this port, so the input port
    // needs the write flags.
    s->m_inputPort = snd_seq_create_simple_port(seq, "MIDI in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    return s;
}

// The reader thread uses the handle, so it is joined before the handle is closed.
AlsaSequencer::~AlsaSequencer() {
    stopInput();
    for (void* e : m_encoders)
        if (e) snd_midi_event_free(static_cast<snd_midi_event_t*>(e));
    if (m_seq) snd_seq_close(seqOf(m_seq));
}

std::vector<SeqPortName> AlsaSequencer::listPorts(unsigned caps) const {
    std::vector<SeqPortName> ports;
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // A client or port number of -1 makes the query begin with the first one. The info blocks live
    // on the stack and need no freeing.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seqOf(m_seq), client) >= 0) {
        const int c = snd_seq_client_info_get_client(client);
        if (c == SND_SEQ_CLIENT_SYSTEM) continue;  // timer and announce ports
        snd_seq_port_info_set_client(port, c);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seqOf(m_seq), port) >= 0) {
            // The port must have every requested capability, not just one of them.
            if ((snd_seq_port_info_get_capability(port) & caps) != caps) continue;
            if (snd_seq_port_info_get_capability(port) & SND_SEQ_PORT_CAP_NO_EXPORT) continue;
            ports.push_back({c, snd_seq_port_info_get_port(port),
                             std::string(snd_seq_client_info_get_name(client)) + ":" +
                                 snd_seq_port_info_get_name(port)});
        }
    }
    return ports;
}

std::vector<SeqPortName> AlsaSequencer::destinations() const {
    return listPorts(SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
}

std::vector<SeqPortName> AlsaSequencer::sources() const {
    return listPorts(SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ);
}

// The first match wins when several ports share a name. On failure client and port are left
// unchanged.
bool AlsaSequencer::findPort(const std::string& name, unsigned caps, int& client, int& port) const {
    for (const SeqPortName& p : listPorts(caps)) {
        if (p.name == name) {
            client = p.client;
            port = p.port;
            return true;
        }
    }
    return false;
}

// The device's own port is created on first use and reused later. Connecting again adds a
// subscription rather than replacing the earlier one; disconnectOutput ends them by deleting the
// port. An unknown destination is refused before any port is created.
bool AlsaSequencer::connectOutput(int device, const std::string& destination) {
    if (device < 1 || device >= kMaxOutputDevices) return false;
    int client = 0, port = 0;
    if (!findPort(destination, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, client, port)) return false;
    std::lock_guard lock(m_sendMutex);
    int& own = m_outputPorts[static_cast<std::size_t>(device)];
    if (own < 0) {
        const std::string portName = "MIDI out " + std::to_string(device);
        own = snd_seq_create_simple_port(seqOf(m_seq), portName.c_str(),
                                         SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                         SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (own < 0) return false;
        snd_midi_event_t* encoder = nullptr;
        if (snd_midi_event_new(kEncoderBufferBytes, &encoder) < 0) return false;
        m_encoders[static_cast<std::size_t>(device)] = encoder;
    }
    return snd_seq_connect_to(seqOf(m_seq), own, client, port) >= 0;
}

void AlsaSequencer::disconnectOutput(int device) {
    if (device < 1 || device >= kMaxOutputDevices) return;
    std::lock_guard lock(m_sendMutex);
    int& own = m_outputPorts[static_cast<std::size_t>(device)];
    if (own < 0) return;
    snd_seq_delete_simple_port(seqOf(m_seq), own);
    own = -1;
}

bool AlsaSequencer::isOpen(int device) const {
    return device >= 1 && device < kMaxOutputDevices && m_outputPorts[static_cast<std::size_t>(device)] >= 0;
}

int AlsaSequencer::outputPort(int device) const {
    return device >= 1 && device < kMaxOutputDevices ? m_outputPorts[static_cast<std::size_t>(device)] : -1;
}

std::string AlsaSequencer::inputPortName() const { return std::string(kClientName) + ":MIDI in"; }

std::string AlsaSequencer::outputPortName(int device) const {
    return std::string(kClientName) + ":MIDI out " + std::to_string(device);
}

// The due time is not used: events leave as soon as they are encoded. One call may hold several
// messages, so 90 3C 40 80 3C 00 becomes two events of three bytes each.
void AlsaSequencer::send(int device, std::span<const std::uint8_t> bytes, std::int64_t) {
    if (!isOpen(device) || bytes.empty()) return;
    std::lock_guard lock(m_sendMutex);
    auto* encoder = static_cast<snd_midi_event_t*>(m_encoders[static_cast<std::size_t>(device)]);
    // Drops any partial message or running status left from the previous call, so each call must
    // begin with a status byte.
    snd_midi_event_reset_encode(encoder);
    const unsigned char* p = bytes.data();
    long left = static_cast<long>(bytes.size());
    while (left > 0) {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        // Takes bytes up to the end of one event or a full buffer: a system-exclusive message of
        // 600 bytes goes out as 256, 256 and 88.
        const long used = snd_midi_event_encode(encoder, p, left, &ev);
        if (used <= 0) break;
        p += used;
        left -= used;
        // The bytes were consumed but do not complete a message yet.
        if (ev.type == SND_SEQ_EVENT_NONE) continue;
        snd_seq_ev_set_source(&ev, m_outputPorts[static_cast<std::size_t>(device)]);
        // Addressed to the port's subscribers, so the connections made by connectOutput decide who
        // receives it; direct delivery bypasses the sequencer's queues.
        snd_seq_ev_set_subs(&ev);
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(seqOf(m_seq), &ev);
    }
}

bool AlsaSequencer::connectInput(const std::string& source) {
    int client = 0, port = 0;
    if (!findPort(source, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, client, port)) return false;
    return snd_seq_connect_from(seqOf(m_seq), m_inputPort, client, port) >= 0;
}

void AlsaSequencer::disconnectInput(const std::string& source) {
    int client = 0, port = 0;
    if (findPort(source, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, client, port))
        snd_seq_disconnect_from(seqOf(m_seq), m_inputPort, client, port);
}

// The old reader must have ended first: it may be calling the handler replaced here, and assigning
// to a running std::thread terminates the program.
void AlsaSequencer::startInput(InputHandler handler) {
    stopInput();
    m_handler = std::move(handler);
    m_reading = true;
    m_reader = std::thread([this] { readLoop(); });
}

// Can wait about 100 ms for the reader's poll to time out, plus the time of a handler call in
// progress. It must not be called from the handler, since a thread cannot join itself. Repeated
// calls are harmless.
void AlsaSequencer::stopInput() {
    m_reading = false;
    if (m_reader.joinable()) m_reader.join();
}

void AlsaSequencer::readLoop() {
    snd_midi_event_t* decoder = nullptr;
    if (snd_midi_event_new(kEncoderBufferBytes, &decoder) < 0) return;
    snd_midi_event_no_status(decoder, 1);  // every message with its status byte
    const int count = snd_seq_poll_descriptors_count(seqOf(m_seq), POLLIN);
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 1)));
    snd_seq_poll_descriptors(seqOf(m_seq), fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    unsigned char buffer[kEncoderBufferBytes];
    while (m_reading) {
        // A timeout or an interrupted wait leads back to the test of m_reading.
        if (::poll(fds.data(), fds.size(), kPollTimeoutMs) <= 0) continue;
        // One wake-up may stand for several queued events, so the queue is emptied before polling
        // again.
        for (;;) {
            snd_seq_event_t* ev = nullptr;
            int rc;
            {
                // Held for the fetch alone, so the handler runs without the lock and may itself
                // call send. The event stays in ALSA's buffer until the next fetch, which only
                // this thread makes.
                std::lock_guard lock(m_sendMutex);
                rc = snd_seq_event_input(seqOf(m_seq), &ev);
            }
            if (rc < 0 || !ev) break;
            if (ev->type == SND_SEQ_EVENT_SENSING) continue;
            const long n = snd_midi_event_decode(decoder, buffer, sizeof buffer, ev);
            // Events with no MIDI form decode to an error and are skipped. The span points into
            // the local buffer, which the next event overwrites, so a handler that keeps the bytes
            // must copy them.
            if (n > 0 && m_handler) m_handler(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
        }
    }
    snd_midi_event_free(decoder);
}

}  // namespace midi
