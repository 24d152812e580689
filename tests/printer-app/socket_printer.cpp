// The loopback card printer and the IPP requests of the job tests.

#include "tests/printer-app/socket_printer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "tests/support/commands.h"

// Takes a byte stream on a loopback TCP port in a background thread and keeps it in memory, and
// queries a server on another loopback port over IPP and HTTP. The constructor binds and starts
// the thread; run() serves one connection at a time and appends to bytes_ under m_, which the
// test's thread reads through bytes(), size() and waitForBytes(). The pause, rate and stop
// settings are atomics that run() checks as it loops. The IPP requests use a connection of their
// own and copy results out before the response is freed.
SocketPrinter::SocketPrinter(int port)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    // A small receive buffer: a printer that stops reading stops the sender soon.
    int small = 4096;
    // Set before listen(), because accepted connections inherit the buffer size from the listener.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((uint16_t)port);
    socklen_t len = sizeof(addr);
    // With port 0 the system picks the port at bind(), and getsockname() writes it back into addr.
    // On failure listener_ stays -1 and no thread starts, so listening() tells the caller.
    if (bind(s, (sockaddr *)&addr, sizeof(addr)) != 0 || listen(s, 4) != 0 ||
        getsockname(s, (sockaddr *)&addr, &len) != 0) {
        close(s);
        return;
    }
    port_ = ntohs(addr.sin_port);
    listener_ = s;
    // Started last, since run() reads listener_ without a lock.
    thread_ = std::thread([this] { run(); });
}

SocketPrinter::~SocketPrinter()
{
    // The order matters: the thread still polls listener_, so the descriptor is closed only after
    // the join. The short polls and sleeps in run() bound the wait.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

void SocketPrinter::run()
{
    int conn = -1;
    std::vector<unsigned char> buf(65536);
    double windowStart = now();
    size_t windowBytes = 0;
    while (!stop_) {
        // Further clients wait in the listen backlog until this connection ends. A failed accept
        // leaves conn negative and is tried again.
        if (conn < 0) {
            pollfd p = {listener_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            continue;
        }
        // Only this thread appends to bytes_, so the count stays exact until the insert below.
        size_t have = size();
        size_t want = buf.size();
        if (have >= pauseAt_) {
            usleep(20000);
            continue;
        }
        // Stops exactly at the pause point: with pauseAfter(1000) and 900 bytes held, at most 100
        // are read. The check above keeps this subtraction from wrapping.
        want = std::min(want, pauseAt_ - have);
        if (size_t rate = rate_) {
            double t = now();
            if (t - windowStart >= 0.1) {
                windowStart = t;
                windowBytes = 0;
            }
            // The rate is spent in windows of 0.1 seconds: 50000 bytes a second allows 5000 per
            // window, then reading waits for the next one.
            size_t allowed = rate / 10;
            if (windowBytes >= allowed) {
                usleep(10000);
                continue;
            }
            want = std::min(want, allowed - windowBytes);
        }
        // The timeout brings the loop back to stop_ and the current settings even when the sender
        // is silent.
        pollfd p = {conn, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t n = read(conn, buf.data(), want);
        // Zero means the sender closed, negative an error. Either way the next client is accepted
        // and its bytes follow those already held.
        if (n <= 0) {
            close(conn);
            conn = -1;
            continue;
        }
        windowBytes += (size_t)n;
        std::lock_guard<std::mutex> lock(m_);
        bytes_.insert(bytes_.end(), buf.begin(), buf.begin() + n);
    }
    if (conn >= 0)
        close(conn);
}

std::vector<unsigned char> SocketPrinter::bytes() const
{
    std::lock_guard<std::mutex> lock(m_);
    return bytes_;
}

size_t SocketPrinter::size() const
{
    std::lock_guard<std::mutex> lock(m_);
    return bytes_.size();
}

bool SocketPrinter::waitForBytes(size_t count, double seconds) const
{
    double deadline = now() + seconds;
    // The count is tested before the deadline, so bytes already there succeed even with a wait of
    // zero.
    while (size() < count) {
        if (now() > deadline)
            return false;
        usleep(20000);
    }
    return true;
}

bool JobState::hasReason(const std::string &r) const
{
    return std::find(reasons.begin(), reasons.end(), r) != reasons.end();
}

namespace {

http_t *connect_to(int port)
{
    return httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
}

// The caller owns the request until it passes it to cupsDoRequest() or cupsDoFileRequest(), which
// free it.
ipp_t *printer_request(ipp_op_t op, int port, const std::string &printer)
{
    ipp_t *request = ippNewRequest(op);
    std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print/" + printer;
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "test");
    return request;
}

std::vector<std::string> strings_of(ipp_t *response, const char *name)
{
    std::vector<std::string> out;
    // IPP_TAG_ZERO matches any value type. A missing attribute gives an empty list.
    ipp_attribute_t *a = ippFindAttribute(response, name, IPP_TAG_ZERO);
    for (int i = 0; a && i < ippGetCount(a); i++)
        out.push_back(ippGetString(a, i, nullptr) ? ippGetString(a, i, nullptr) : "");
    return out;
}

} // namespace

int ippPrint(int port, const std::string &printer, const std::string &file, const std::string &format,
             const std::vector<JobAttr> &attrs, const std::string &jobName, std::string *why)
{
    http_t *http = connect_to(port);
    if (!http) {
        if (why)
            *why = "no connection";
        return 0;
    }
    ipp_t *request = printer_request(IPP_OP_PRINT_JOB, port, printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, jobName.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format.c_str());
    // Job attributes come after the operation attributes, as IPP orders its groups. Values arrive
    // as text and are converted by tag; a boolean is true only for exactly "true".
    for (const JobAttr &a : attrs) {
        if (a.tag == IPP_TAG_INTEGER)
            ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, a.name.c_str(), atoi(a.value.c_str()));
        else if (a.tag == IPP_TAG_BOOLEAN)
            ippAddBoolean(request, IPP_TAG_JOB, a.name.c_str(), a.value == "true");
        else
            ippAddString(request, IPP_TAG_JOB, a.tag, a.name.c_str(), nullptr, a.value.c_str());
    }
    std::string resource = "/ipp/print/" + printer;
    ipp_t *response = cupsDoFileRequest(http, request, resource.c_str(), file.c_str());
    int id = 0;
    // Success statuses sort up to this one. A response without a job-id still gives 0, and *why is
    // written only on failure.
    if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
        id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
    else if (why)
        *why = cupsLastErrorString();
    ippDelete(response);
    httpClose(http);
    return id;
}

JobState ippJobState(int port, const std::string &printer, int jobId)
{
    JobState s;
    http_t *http = connect_to(port);
    if (!http)
        return s;
    ipp_t *request = printer_request(IPP_OP_GET_JOB_ATTRIBUTES, port, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ipp_t *response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    // Each field keeps its default when its attribute is missing, so state -1 also covers a failed
    // request.
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        s.state = ippGetInteger(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT))
        s.message = ippGetString(a, 0, nullptr);
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-impressions-completed", IPP_TAG_INTEGER))
        s.impressionsCompleted = ippGetInteger(a, 0);
    s.reasons = strings_of(response, "job-state-reasons");
    ippDelete(response);
    httpClose(http);
    return s;
}

// Returns the last state seen even when time runs out, so the caller must check it. The deadline
// is tested only between queries, and a wait of zero makes no query.
JobState ippWaitForJob(int port, const std::string &printer, int jobId, std::vector<int> states, double seconds)
{
    double deadline = now() + seconds;
    JobState s;
    while (now() < deadline) {
        s = ippJobState(port, printer, jobId);
        if (std::find(states.begin(), states.end(), s.state) != states.end())
            return s;
        usleep(50000);
    }
    return s;
}

bool ippCancelJob(int port, const std::string &printer, int jobId)
{
    http_t *http = connect_to(port);
    if (!http)
        return false;
    ipp_t *request = printer_request(IPP_OP_CANCEL_JOB, port, printer);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    // The response carries nothing needed here; the outcome is read from the library's last
    // status.
    ippDelete(cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str()));
    bool ok = cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
    httpClose(http);
    return ok;
}

std::vector<std::string> ippPrinterReasons(int port, const std::string &printer)
{
    http_t *http = connect_to(port);
    if (!http)
        return {};
    ipp_t *request = printer_request(IPP_OP_GET_PRINTER_ATTRIBUTES, port, printer);
    // Asks for this one attribute only. An empty result can also mean that no connection was made.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-reasons");
    ipp_t *response = cupsDoRequest(http, request, ("/ipp/print/" + printer).c_str());
    std::vector<std::string> reasons = strings_of(response, "printer-state-reasons");
    ippDelete(response);
    httpClose(http);
    return reasons;
}

std::string httpGetPage(int port, const std::string &path)
{
    http_t *http = connect_to(port);
    if (!http)
        return "";
    httpClearFields(http);
    httpSetField(http, HTTP_FIELD_HOST, ("127.0.0.1:" + std::to_string(port)).c_str());
    std::string body;
    if (httpGet(http, path.c_str()) == 0) {
        http_status_t status;
        // The empty body is intended: httpUpdate() does the work, returning CONTINUE until the
        // headers are complete or an error ends it.
        while ((status = httpUpdate(http)) == HTTP_STATUS_CONTINUE) {
        }
        if (status == HTTP_STATUS_OK) {
            char buf[8192];
            ssize_t n;
            // Ends at zero for the end of the body or below zero for an error; what was read
            // before is kept.
            while ((n = httpRead2(http, buf, sizeof(buf))) > 0)
                body.append(buf, (size_t)n);
        }
    }
    httpClose(http);
    return body;
}
