/*
 * Runs one serving thread that exposes each plugged emulated key as a Unix stream socket in a
 * private folder and answers framed requests arriving on those sockets. BusServer forwards to a
 * Loop, which owns every key, listener and connection; post queues a task and wakes the thread
 * through an eventfd. Each loop round rebuilds the poll set, waits for input or for the next
 * delayed answer, reads, answers complete requests, sends what is due, unplugs keys that report
 * themselves absent, then runs queued tasks. Get-feature answers are held back by a configured
 * delay, measured from the preceding set-feature, plus any time the key asked to sleep.
 */
#include "keysim/bus_server.h"

#include "base/private_files.h"
#include "keysim/timer_lead.h"

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lx730::keysim {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long listeners stay out of the poll set after accept fails for a reason other than an empty
// queue.
constexpr std::chrono::milliseconds kAcceptPause{100};
using vbus::Bytes;

// Captures the current errno, so it has to be built before any other call can change errno.
std::system_error systemError(const std::string& what) {
    return {errno, std::generic_category(), what};
}

// Nothing is lost: try again when poll says so.
bool isTransientError() {
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Clears a leftover file at path before binding. A missing path is fine. A non-socket, or a socket
// that still accepts connections, is refused. Only a dead socket file is removed.
void removeStaleSocket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return;
    if (!S_ISSOCK(status.st_mode))
        throw std::runtime_error(path + " exists and is not a socket");
    if (vbus::connectSocket(path).valid())
        throw std::runtime_error(path + " is served by another process");
    ::unlink(path.c_str());
}

// Lets the time a stalling key takes pass on a timer instead of blocking the
// serving thread.
class DeferredClock : public Clock {
  public:
    uint32_t tickCount() override { return system_.tickCount(); }
    // Records the sleep instead of performing it, and answer() adds the sum to the next
    // get-feature delay. Example: sleeps of 20 and 30 ms make that answer 50 ms later than the
    // base delay.
    void sleep(uint32_t ms) override { owedMs_ += ms; }
    // Returns the owed total and resets it to zero, so each sleep delays only one answer.
    uint32_t takeOwedMs() { return std::exchange(owedMs_, 0); }

  private:
    SystemClock system_;
    uint32_t owedMs_ = 0;
};

// Everything kept per plugged key. The key is handed clock by address, so the entry must stay put
// until setClock(nullptr); std::map keeps element addresses stable.
struct PluggedKey {
    std::shared_ptr<EmulatedKey> key;
    UniqueFd listener;
    DeferredClock clock;
};

// One accepted client: bytes received but not yet parsed, answers queued for sending, and the time
// the queued answers may leave.
struct Connection {
    std::string keyName;
    UniqueFd fd;
    Bytes input;
    Bytes output; // the answer not sent yet
    SteadyClock::time_point sendAt{};
    // When this exchange's set-feature report arrived: the answer delay runs
    // from there, so the key's own work happens within it.
    std::optional<SteadyClock::time_point> exchangeStart;

    // An answer is due only when something is queued and its send time has passed; an empty output
    // is never due.
    bool answerDue(SteadyClock::time_point now) const { return !output.empty() && now >= sendAt; }
};

struct Request {
    uint8_t op = 0;
    Bytes payload;
};

// Removes one complete framed message from the front of input. While the header or payload is
// still incomplete, it returns nullopt and leaves input untouched. Example: a header announcing 6
// payload bytes waits until kHeaderSize + 6 bytes are buffered; bytes past that stay for the next
// call.
std::optional<Request> takeRequest(Bytes& input) {
    if (input.size() < vbus::kHeaderSize)
        return std::nullopt;
    const vbus::Header header = vbus::decodeHeader(
        std::span<const uint8_t, vbus::kHeaderSize>(input.data(), vbus::kHeaderSize));
    const size_t end = vbus::kHeaderSize + header.length;
    if (input.size() < end)
        return std::nullopt;
    Request request{header.code, Bytes(input.begin() + vbus::kHeaderSize, input.begin() + end)};
    input.erase(input.begin(), input.begin() + static_cast<ptrdiff_t>(end));
    return request;
}

} // namespace

class BusServer::Loop {
  public:
    // Creates the socket folder up front, plus a non-blocking eventfd that post() writes to and
    // dispatch() drains, so ppoll can be woken from other threads.
    explicit Loop(BusServerOptions options) : options_(std::move(options)) {
        makePrivateFolder(options_.directory);
        wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wake_.valid())
            throw systemError("eventfd");
    }

    void run() {
        // Answers are due to the microsecond; the default timer slack would make
        // each delayed one up to 50 us late.
        ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        // The poll set is rebuilt each round because keys, connections and the accept pause change
        // between rounds; watches[i] says what fds[i] belongs to.
        while (!stopping_) {
            std::vector<pollfd> fds;
            std::vector<Watch> watches;
            collectWatches(fds, watches);
            const std::optional<SteadyClock::time_point> wake = nextWake();
            // With no delayed answer and no accept pause there is no wake time, and ppoll waits
            // without limit.
            const std::optional<timespec> timeout =
                wake ? std::optional(timeUntil(*wake)) : std::nullopt;
            const int ready =
                ::ppoll(fds.data(), fds.size(), timeout ? &*timeout : nullptr, nullptr);
            if (ready < 0 && errno != EINTR)
                throw systemError("poll");
            // A timeout means a planned wake. The planned and actual times feed timerLead_, then
            // the few microseconds left before the answer are spent spinning.
            if (ready == 0 && wake) {
                timerLead_.learn(*wake, SteadyClock::now());
                awaitNextAnswer();
            }
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0)
                    dispatch(watches[i]);
            // Runs after dispatch, so requests read in this round are answered in the same round.
            advanceConnections();
            unplugPulledKeys();
            runTasks();
        }
        // After stop, each remaining key is unplugged, which removes its socket file and closes
        // its connections.
        while (!keys_.empty())
            unplug(keys_.begin()->first);
    }

    // Can be called from any thread. The task is queued under the mutex and the eventfd counter is
    // bumped, so a blocked ppoll returns and runTasks picks the task up at the end of that round.
    void post(std::function<void()> task) {
        {
            const std::lock_guard lock(tasksMutex_);
            tasks_.push_back(std::move(task));
        }
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }

    // The BusServer destructor calls this through post, so the flag is written on the same thread
    // that reads it.
    void stop() { stopping_ = true; }

    // Listens before touching keys_, so a failed bind throws with the map unchanged. The key is
    // given the entry's DeferredClock, whose address stays valid while the entry exists.
    void plug(const std::string& name, std::shared_ptr<EmulatedKey> key) {
        if (keys_.contains(name))
            throw std::runtime_error(name + " is already plugged in");
        UniqueFd listener = listenOnSocket(socketPath(name));
        PluggedKey& plugged = keys_[name];
        plugged.key = std::move(key);
        plugged.listener = std::move(listener);
        plugged.key->replug();
        plugged.key->setClock(&plugged.clock);
    }

    bool unplug(const std::string& name) {
        const auto found = keys_.find(name);
        if (found == keys_.end())
            return false;
        // The socket goes first, so that nobody connects to a key on its way out.
        ::unlink(socketPath(name).c_str());
        // Erasing the key's connections also drops any answers they still had queued.
        std::erase_if(connections_,
                      [&](const auto& entry) { return entry.second.keyName == name; });
        // The key can outlive this entry because the daemon keeps its own shared_ptr, so the key's
        // pointer to the entry's clock is cleared before the entry is erased.
        found->second.key->setClock(nullptr);
        keys_.erase(found);
        return true;
    }

    bool plugged(const std::string& name) const { return keys_.contains(name); }

    // Reads only the const options, and BusServer::socketPath calls it directly without call.
    std::string socketPath(const std::string& name) const {
        return options_.directory + "/" + name + vbus::kSocketSuffix;
    }

  private:
    enum class WatchKind { Wake, Listener, Connection };
    // Connections are named by id; dispatch looks the id up again, so a connection erased earlier
    // in the round is simply skipped.
    struct Watch {
        WatchKind kind = WatchKind::Wake;
        std::string keyName;
        uint64_t connectionId = 0;
    };

    // Listeners are left out entirely while accepts are paused. A connection owing an answer that
    // is not yet due is still polled with no events, so poll can still report a hangup or error on
    // it.
    void collectWatches(std::vector<pollfd>& fds, std::vector<Watch>& watches) const {
        fds.push_back({wake_.get(), POLLIN, 0});
        watches.push_back({WatchKind::Wake, {}, 0});
        const auto now = SteadyClock::now();
        for (const auto& [name, plugged] : keys_) {
            if (now < acceptPausedUntil_)
                break;
            fds.push_back({plugged.listener.get(), POLLIN, 0});
            watches.push_back({WatchKind::Listener, name, 0});
        }
        for (const auto& [id, connection] : connections_) {
            // A client waits for each answer, so nothing is read while one is owed.
            short events = 0;
            if (connection.output.empty())
                events = POLLIN;
            else if (connection.answerDue(now))
                events = POLLOUT;
            fds.push_back({connection.fd.get(), events, 0});
            watches.push_back({WatchKind::Connection, {}, id});
        }
    }

    // Earliest send time among connections with queued output; nullopt when none owes anything.
    std::optional<SteadyClock::time_point> nextAnswerDue() const {
        std::optional<SteadyClock::time_point> next;
        for (const auto& [id, connection] : connections_)
            if (!connection.output.empty() && (!next || connection.sendAt < *next))
                next = connection.sendAt;
        return next;
    }

    // When the loop must wake: for the next delayed answer, early by the
    // timer's lateness; none when nothing is waiting.
    std::optional<SteadyClock::time_point> nextWake() const {
        std::optional<SteadyClock::time_point> next = nextAnswerDue();
        // Example: an answer due at T with a 40 us lead makes ppoll time out at T minus 40 us.
        if (next)
            *next -= timerLead_.lead();
        // An accept pause that ends earlier also becomes the wake time, so listeners return to the
        // poll set on time.
        if (SteadyClock::now() < acceptPausedUntil_ && (!next || acceptPausedUntil_ < *next))
            next = acceptPausedUntil_;
        return next;
    }

    // To the nanosecond: a wait rounded up to whole milliseconds would make
    // every answer late.
    static timespec timeUntil(SteadyClock::time_point wake) {
        // Clamped at zero, so a wake time already past makes ppoll return at once. Example: 1.25 s
        // left gives {1, 250000000}.
        const auto wait = std::max(SteadyClock::duration::zero(), wake - SteadyClock::now());
        const auto seconds = std::chrono::floor<std::chrono::seconds>(wait);
        return timespec{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
    }

    // The timer fired early by its lead: the rest, a few microseconds, passes
    // awake, since another timer would be late again.
    void awaitNextAnswer() const {
        const std::optional<SteadyClock::time_point> due = nextAnswerDue();
        // Spins only across gaps no longer than TimerLead::kMaxLead. With a longer gap, or no
        // answer owed, it returns and leaves the wait to the next ppoll.
        if (!due || *due - SteadyClock::now() > TimerLead::kMaxLead)
            return;
        while (SteadyClock::now() < *due) {
        }
    }

    void dispatch(const Watch& watch) {
        switch (watch.kind) {
        // Reading resets the eventfd counter; without it the descriptor would stay readable and
        // ppoll would return at once every round.
        case WatchKind::Wake: {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
            break;
        }
        case WatchKind::Listener:
            acceptConnections(watch.keyName);
            break;
        case WatchKind::Connection:
            // Only input is read here; answers are produced and sent later, in advanceConnections.
            if (const auto found = connections_.find(watch.connectionId);
                found != connections_.end() && !readInput(found->second))
                connections_.erase(found);
            break;
        }
    }

    void acceptConnections(const std::string& name) {
        const int listener = keys_.at(name).listener.get();
        // Accepts until the backlog is empty, since the listener is non-blocking and one readiness
        // event can cover several pending clients.
        for (;;) {
            UniqueFd fd(::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd.valid() && (errno == EINTR || errno == ECONNABORTED))
                continue;
            if (!fd.valid()) {
                // Out of descriptors or memory, accept fails again at once until
                // some are free: the listeners rest meanwhile instead of the loop spinning.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    acceptPausedUntil_ = SteadyClock::now() + kAcceptPause;
                return;
            }
            Connection connection;
            connection.keyName = name;
            connection.fd = std::move(fd);
            // Ids only grow, so a new connection never takes the id of one erased earlier.
            connections_.emplace(nextConnectionId_++, std::move(connection));
        }
    }

    // False once the client has gone.
    bool readInput(Connection& connection) {
        const ssize_t received =
            ::recv(connection.fd.get(), readBuffer_.data(), readBuffer_.size(), 0);
        // A transient error keeps the connection. Any other error, or a zero-byte read meaning the
        // peer closed, drops it.
        if (received < 0)
            return isTransientError();
        if (received == 0)
            return false;
        // At most one buffer's worth is taken per readiness; anything more stays in the socket for
        // the next round.
        connection.input.insert(connection.input.end(), readBuffer_.begin(),
                                readBuffer_.begin() + received);
        return true;
    }

    // Connections whose client has gone are erased during the walk, continuing from the iterator
    // erase returns.
    void advanceConnections() {
        for (auto it = connections_.begin(); it != connections_.end();)
            it = advance(it->second) ? std::next(it) : connections_.erase(it);
    }

    // Answers what has arrived and sends what is due; false once the client has
    // gone. Answers due at once go out in one write, so a client that sends an
    // exchange's set and get together reads both answers at once; answers due
    // before a delayed one go first. Nothing more is answered while a delayed
    // answer is owed, as a client waits for each.
    bool advance(Connection& connection) {
        for (;;) {
            if (!connection.output.empty() && !connection.answerDue(SteadyClock::now()))
                return true;
            std::optional<Request> request = takeRequest(connection.input);
            if (!request)
                break;
            const auto due = answer(connection, *request);
            // Before a delayed answer is queued, whatever is already queued goes out now. Example:
            // an immediate set-feature answer is sent before a get-feature answer due 10 ms later
            // is queued.
            if (!connection.output.empty() && due > SteadyClock::now() && !sendOutput(connection))
                return false;
            // Queued answers leave together, so the send time is the latest of their due times.
            connection.sendAt = connection.output.empty() ? due : std::max(connection.sendAt, due);
            connection.output.insert(connection.output.end(), answer_.begin(), answer_.end());
        }
        // Whatever is due after the last complete request goes out in one send; a partial send
        // leaves the rest queued for POLLOUT in a later round.
        return !connection.answerDue(SteadyClock::now()) || sendOutput(connection);
    }

    // Sends without blocking and removes only the bytes actually written; a transient error leaves
    // the whole output for later.
    bool sendOutput(Connection& connection) {
        const ssize_t sent = ::send(connection.fd.get(), connection.output.data(),
                                    connection.output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0)
            return isTransientError();
        connection.output.erase(connection.output.begin(), connection.output.begin() + sent);
        return true;
    }

    // Leaves the answer in answer_ and returns when it is due.
    SteadyClock::time_point answer(Connection& connection, const Request& request) {
        PluggedKey& plugged = keys_.at(connection.keyName);
        std::optional<Bytes> reply;
        uint32_t delayMs = 0;
        std::optional<SteadyClock::time_point> delayFrom;
        // An unknown op, a payload that breaks the op's rule, or a refusal by the key gives a
        // failed status with an empty body.
        switch (request.op) {
        case vbus::op::kAttributes:
            if (request.payload.empty()) {
                const auto attributes = vbus::encodeAttributes(plugged.key->attributes());
                reply = Bytes(attributes.begin(), attributes.end());
            }
            break;
        case vbus::op::kSetFeature:
            // Stamped even when the key rejects the report, so the next get-feature still measures
            // its delay from here.
            connection.exchangeStart = SteadyClock::now();
            if (!request.payload.empty() &&
                plugged.key->setFeature(request.payload.data(), request.payload.size()))
                reply = Bytes{};
            break;
        case vbus::op::kGetFeature:
            reply = getFeature(*plugged.key, request.payload);
            // Owed sleep time is collected here and reset, so stalls during the preceding
            // set-feature and during this get both lengthen this answer.
            delayMs = options_.answerDelayMs + plugged.clock.takeOwedMs();
            delayFrom = connection.exchangeStart;
            // Cleared so that a get-feature with no new set-feature measures its delay from its
            // own arrival.
            connection.exchangeStart.reset();
            break;
        default:
            break;
        }
        answer_.clear();
        vbus::appendMessage(answer_, reply ? vbus::kStatusOk : vbus::kStatusFailed,
                            reply ? std::span<const uint8_t>(*reply) : std::span<const uint8_t>());
        const auto now = SteadyClock::now();
        // Example: set-feature at t, get-feature at t+2 ms, a 10 ms configured delay and 5 ms owed
        // give a due time of t+15 ms. A due time already past becomes now.
        return std::max(now, delayFrom.value_or(now) + std::chrono::milliseconds(delayMs));
    }

    // The payload must be exactly one get request, naming a report id and a length. The report
    // buffer has that length, starts with the report id and is filled by the key. A zero length or
    // a refusal gives nullopt, which becomes a failed answer.
    static std::optional<Bytes> getFeature(EmulatedKey& key, const Bytes& payload) {
        if (payload.size() != vbus::kGetRequestSize)
            return std::nullopt;
        const vbus::GetRequest request = vbus::decodeGetRequest(
            std::span<const uint8_t, vbus::kGetRequestSize>(payload.data(), payload.size()));
        if (request.length == 0)
            return std::nullopt;
        Bytes report(request.length, 0);
        report[0] = request.reportId;
        if (!key.getFeature(report.data(), report.size()))
            return std::nullopt;
        return report;
    }

    // Names are collected first because unplug erases from keys_, which would invalidate the
    // iterator of the walk.
    void unplugPulledKeys() {
        std::vector<std::string> pulled;
        for (const auto& [name, plugged] : keys_)
            if (!plugged.key->present())
                pulled.push_back(name);
        for (const std::string& name : pulled)
            unplug(name);
    }

    // Tasks are swapped out under the lock and run outside it, so a task may post again without
    // deadlock; a task posted that way runs next round.
    void runTasks() {
        std::vector<std::function<void()>> tasks;
        {
            const std::lock_guard lock(tasksMutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
    }

    const BusServerOptions options_;
    UniqueFd wake_;
    std::mutex tasksMutex_;
    std::vector<std::function<void()>> tasks_;
    std::map<std::string, PluggedKey> keys_;
    std::map<uint64_t, Connection> connections_;
    uint64_t nextConnectionId_ = 0;
    SteadyClock::time_point acceptPausedUntil_{};
    TimerLead timerLead_;
    // One header plus the largest payload; a single buffer serves all connections because reads
    // happen one at a time.
    Bytes readBuffer_ = Bytes(vbus::kHeaderSize + vbus::kMaxPayloadSize);
    // Scratch space for the answer just built; advance copies it into the connection's output
    // right away.
    Bytes answer_;
    bool stopping_ = false;
};

// The thread starts run at once and reaches the Loop through a raw pointer, which stays valid
// until the destructor has joined the thread.
BusServer::BusServer(BusServerOptions options)
    : loop_(std::make_unique<Loop>(std::move(options))),
      thread_([loop = loop_.get()] { loop->run(); }), servingThreadId_(thread_.get_id()) {}

// Stop goes through post, so stopping_ is set on the serving thread; join then waits for run to
// unplug every key.
BusServer::~BusServer() {
    post([loop = loop_.get()] { loop->stop(); });
    thread_.join();
}

void BusServer::plug(const std::string& name, std::shared_ptr<EmulatedKey> key) {
    call([&] { loop_->plug(name, std::move(key)); });
}

bool BusServer::unplug(const std::string& name) {
    return call([&] { return loop_->unplug(name); });
}

bool BusServer::plugged(const std::string& name) {
    return call([&] { return loop_->plugged(name); });
}

std::string BusServer::socketPath(const std::string& name) const {
    return loop_->socketPath(name);
}

void BusServer::post(std::function<void()> task) {
    loop_->post(std::move(task));
}

UniqueFd listenOnSocket(const std::string& path) {
    // Bound under another name and renamed once listening, so that a scan of
    // the bus never finds a key socket that still refuses connections.
    const std::string bindingPath = path + ".binding";
    // The length is checked on the longer binding name, so the final path fits as well.
    const std::optional<sockaddr_un> address = vbus::socketAddress(bindingPath);
    if (!address)
        throw std::runtime_error(path + ": too long for a socket path");
    // The unlink that follows also removes a binding file left behind by an earlier failed
    // attempt.
    removeStaleSocket(path);
    ::unlink(bindingPath.c_str());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid() ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd.get(), SOMAXCONN) != 0 || ::rename(bindingPath.c_str(), path.c_str()) != 0) {
        // errno is saved across the unlink so that the thrown error reports the failing socket
        // call.
        const int error = errno;
        ::unlink(bindingPath.c_str());
        errno = error;
        throw systemError("cannot listen on " + path);
    }
    return fd;
}

} // namespace lx730::keysim
