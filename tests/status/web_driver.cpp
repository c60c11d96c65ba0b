/*
 * Runs a headless Chromium for tests by starting chromedriver as a child process and speaking the
 * WebDriver protocol to it over loopback HTTP. The constructor finds the programs, forks, polls
 * until the driver answers and opens a session; a failure on the way leaves its reason in why_.
 * The other methods build on call(), which posts JSON under the session's path and unwraps the
 * "value" of the answer. They need the session, so a caller checks for readiness first. The
 * destructor ends the session before it stops the driver.
 */
#include "status/web_driver.h"

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "status/mosquitto_broker.h"

namespace perfora::testing {
namespace {

std::string browser_binary() {
    for (const char* path : {"/usr/lib/chromium/chromium", "/usr/bin/chromium"})
        if (access(path, X_OK) == 0) return path;
    return {};
}

std::string text(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

WebDriver::WebDriver() {
    const std::string browser = browser_binary();
    if (access("/usr/bin/chromedriver", X_OK) != 0 || browser.empty()) {
        why_ = "chromium and chromium-driver are not installed (dev/setup installs them)";
        return;
    }
    const int port = free_loopback_port();
    pid_ = fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        const std::string port_option = "--port=" + std::to_string(port);
        execl("/usr/bin/chromedriver", "chromedriver", port_option.c_str(), nullptr);
        // Reached only if execl() fails. _exit() skips the exit handlers and stream buffers copied
        // from the test process, which must not run or be flushed twice.
        _exit(127);
    }
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    http_->set_connection_timeout(1, 0);
    http_->set_read_timeout(60, 0);
    bool up = false;
    // At most 300 rounds with 20 ms of sleep, so about 6 s plus the time of the requests. Until
    // the driver listens, Get() yields an empty result, which counts as not up.
    for (int i = 0; i < 300 && !up; ++i) {
        const auto answer = http_->Get("/status");
        up = answer && answer->status == 200;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!up) {
        why_ = "chromedriver did not start";
        return;
    }
    QJsonArray args;
    for (const char* arg :
         {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
          "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--disable-extensions",
          "--disable-default-apps", "--disable-domain-reliability", "--metrics-recording-only",
          "--no-proxy-server", "--hide-scrollbars", "--force-device-scale-factor=1",
          "--window-size=1280,800",
          "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1"})
        args.append(arg);
    args.append(QString::fromStdString("--user-data-dir=" + profile_.path().string()));
    QJsonObject chrome{{"binary", QString::fromStdString(browser)}, {"args", args}};
    QJsonObject always{{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
    QJsonObject capabilities{{"alwaysMatch", always}};
    const QJsonValue value = call("POST", "/session", text({{"capabilities", capabilities}}));
    // A call without an answer gives a null value, which becomes an empty object and then an empty
    // id, so one check covers both a lost connection and a refused session.
    session_ = value.toObject()["sessionId"].toString().toStdString();
    if (session_.empty()) why_ = "no browser session: " + text(value.toObject());
}

WebDriver::~WebDriver() {
    // http_ is still null when the constructor returned before the fork, but session_ is empty
    // then too.
    if (!session_.empty()) http_->Delete("/session/" + session_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Collects the child's exit status; without it the ended driver would stay behind as a
        // zombie while the tests run.
        waitpid(pid_, nullptr, 0);
    }
}

QJsonValue WebDriver::call(const std::string& method, const std::string& path,
                           const std::string& body) {
    httplib::Result answer = method == "GET" ? http_->Get(path)
                                             : http_->Post(path, body, "application/json");
    // No answer gives null. An HTTP error status is not told apart: the driver's error object then
    // comes back as the value.
    if (!answer) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object()["value"];
}

bool WebDriver::set_viewport(int width, int height, bool phone) {
    QJsonObject params{{"width", width}, {"height", height}, {"deviceScaleFactor", phone ? 2 : 1},
                       {"mobile", phone}};
    call("POST", "/session/" + session_ + "/goog/cdp/execute",
         text({{"cmd", "Emulation.setDeviceMetricsOverride"}, {"params", params}}));
    // Asks the page for its width, so an override that failed or did not take effect returns
    // false.
    return run("return window.innerWidth").toInt() == width;
}

bool WebDriver::open(const std::string& url) {
    call("POST", "/session/" + session_ + "/url", text({{"url", QString::fromStdString(url)}}));
    return run("return document.readyState").toString() == "complete";
}

QJsonValue WebDriver::run(const std::string& script) {
    // The driver runs the script as a function body, so it must use `return` to give a value back.
    return call("POST", "/session/" + session_ + "/execute/sync",
                text({{"script", QString::fromStdString(script)}, {"args", QJsonArray()}}));
}

bool WebDriver::wait_for(const std::string& script,
                         const std::function<bool(const QJsonValue&)>& done,
                         std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The script runs before the deadline is looked at, so it is tried at least once, whatever
        // the timeout.
        if (done(run(script))) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WebDriver::screenshot(const std::string& path) {
    const QByteArray png = QByteArray::fromBase64(
        call("GET", "/session/" + session_ + "/screenshot", "").toString().toLatin1());
    // A failed call decodes to an empty array and is caught here, before a file is created.
    if (png.size() < 8) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(png.constData(), png.size());
    return static_cast<bool>(out);
}

}  // namespace perfora::testing
