#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <QJsonValue>

#include "support/temp_dir.h"

namespace httplib {
class Client;
}

namespace perfora::testing {

// A headless chromium driven through chromedriver's WebDriver interface, on the loopback
// only: chromedriver listens on 127.0.0.1, and the browser resolves no name but the loopback's.
class WebDriver {
  public:
    WebDriver();
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    bool ready() const { return !session_.empty(); }
    const std::string& why() const { return why_; }

    // The viewport as a desktop or a phone would have it.
    bool set_viewport(int width, int height, bool phone);
    bool open(const std::string& url);
    // Runs `script` (a function body: "return ...") in the page.
    QJsonValue run(const std::string& script);
    // Runs `script` until `done` holds for what it returns; false at the timeout.
    bool wait_for(const std::string& script, const std::function<bool(const QJsonValue&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The viewport as a PNG file.
    bool screenshot(const std::string& path);

  private:
    QJsonValue call(const std::string& method, const std::string& path, const std::string& body);

    TempDir profile_;
    pid_t pid_ = -1;
    std::unique_ptr<httplib::Client> http_;
    std::string session_;
    std::string why_;
};

}  // namespace perfora::testing
