/*
 * Holds tasks in memory for tests of the HTTP server, keyed by the 20 raw bytes of their hash. A
 * test adds a task and then completes pieces or announces the length, while the code under test
 * reads through the same object. One mutex guards the task map and the recorded calls. Whatever
 * makes data or a length available copies the listener under that mutex and runs it after the
 * release, so the listener can call back in without a deadlock.
 */
#include "tests/p2p/httpserver/FakeTaskSource.h"

#include <algorithm>
#include <cstring>

void FakeTaskSource::AddTask(const uint8_t hash[20], std::string data, bool lengthKnown, bool complete) {
    std::lock_guard<std::mutex> lock(m_lock);
    Task& task = m_tasks[key(hash)];
    // Rounds up, so a partial tail gets a piece of its own: 65537 bytes make two pieces. The size
    // has to be read before the next line moves the data away.
    task.pieces.assign((data.size() + kPiece - 1) / kPiece, complete);
    task.data = std::move(data);
    task.lengthKnown = lengthKnown;
}

void FakeTaskSource::SetLengthKnown(const uint8_t hash[20]) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tasks[key(hash)].lengthKnown = true;
        listener = m_listener;
    }
    if (listener) listener();
}

void FakeTaskSource::CompleteUpTo(const uint8_t hash[20], uint64_t upTo) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Task& task = m_tasks[key(hash)];
        for (size_t i = 0; i < task.pieces.size(); ++i) {
            // The last piece may end past the data, so an upTo at or beyond the data's size
            // completes everything. With 100000 bytes, upTo 65536 completes piece 0 and 100000
            // completes both.
            if ((i + 1) * kPiece <= upTo || upTo >= task.data.size()) task.pieces[i] = true;
        }
        listener = m_listener;
    }
    if (listener) listener();
}

uint64_t FakeTaskSource::GetFileLen(const uint8_t hash[20]) {
    ++m_lengthLooks;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tasks.find(key(hash));
    // An unknown task and an unannounced length both answer 0.
    return it == m_tasks.end() || !it->second.lengthKnown ? 0 : it->second.data.size();
}

int32_t FakeTaskSource::ReadData(const uint8_t hash[20], uint8_t* buffer, uint32_t length,
                                 uint64_t position) {
    ++m_reads;
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tasks.find(key(hash));
    if (it == m_tasks.end()) return -1;
    const Task& task = it->second;
    if (position >= task.data.size()) return -2;
    const uint64_t n = std::min<uint64_t>(length, task.data.size() - position);
    // Only completed pieces are readable.
    for (uint64_t piece = position / kPiece; piece * kPiece < position + n; ++piece) {
        // One missing piece anywhere in the range refuses the whole read, even if the bytes before
        // it are there. The 0 keeps this apart from an unknown task (-1) and a position at or past
        // the end (-2).
        if (!task.pieces[piece]) return 0;
    }
    memcpy(buffer, task.data.data() + position, n);
    return static_cast<int32_t>(n);
}

bool FakeTaskSource::FindTask(const uint8_t hash[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks.count(key(hash)) != 0;
}

void FakeTaskSource::PlayTask(const uint8_t*) {}

void FakeTaskSource::SetSourceUrl(const uint8_t hash[20], const std::string& url) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_tasks[key(hash)].source = url;
}

void FakeTaskSource::SetBuffingPos(const uint8_t*, uint64_t position) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_buffing.push_back(position);
}

bool FakeTaskSource::IsTaskComplete(const uint8_t hash[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_tasks.find(key(hash));
    if (it == m_tasks.end()) return false;
    for (bool piece : it->second.pieces) {
        if (!piece) return false;
    }
    return true;
}

int FakeTaskSource::CreateTask(const uint8_t hash[20], const std::string& path, bool save) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Recorded before the failure switch is looked at, so Creations() lists refused attempts too.
    m_created.push_back({path, save});
    if (createFails) return -1;
    m_tasks[key(hash)];  // created with nothing known yet
    return 0;
}

bool FakeTaskSource::HasFreeSpace(uint64_t) { return freeSpace; }

bool FakeTaskSource::SetDataListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(m_lock);
    // With notify off, a listener set earlier is dropped as well, and the false tells the caller
    // that no calls will come.
    m_listener = notify ? std::move(listener) : nullptr;
    return notify;
}

std::vector<FakeTaskSource::Created> FakeTaskSource::Creations() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_created;
}

std::vector<uint64_t> FakeTaskSource::BuffingPositions() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_buffing;
}

std::string FakeTaskSource::SourceUrl(const uint8_t hash[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks[key(hash)].source;
}

void FakeTaskSource::CompletePiece(const uint8_t hash[20], size_t index) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Task& task = m_tasks[key(hash)];
        // An index past the end changes nothing, yet the listener is still called.
        if (index < task.pieces.size()) task.pieces[index] = true;
        listener = m_listener;
    }
    if (listener) listener();
}

size_t FakeTaskSource::PieceCount(const uint8_t hash[20]) {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tasks[key(hash)].pieces.size();
}

bool FakeTaskSource::HasPiece(const uint8_t hash[20], size_t index) {
    std::lock_guard<std::mutex> lock(m_lock);
    const Task& task = m_tasks[key(hash)];
    return index < task.pieces.size() && task.pieces[index];
}
