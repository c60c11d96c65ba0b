#include "server/server_line.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <system_error>

#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "config/product_info.h"
#include "config/settings_model.h"
#include "config/translations.h"
#include "qt/addressed_port.h"
#include "qt/qt_event_loop.h"
#include "serial/journal_recorder.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_journal.h"
#include "server/line_folder.h"
#include "server/line_surface.h"
#include "server/program_library.h"
#include "terminal/file_session.h"
#include "terminal/format_session.h"
#include "terminal/received_copies.h"
#include "terminal/terminal.h"
#include "terminal/transfer_controller.h"
#include "text/log.h"
#include "text/path_util.h"
#include "text/program_text.h"
#include "text/text_buffer.h"
#include "text/text_file.h"

namespace perfora {

// A port that cannot be opened, or was lost, is tried again this often: a machine switched
// off for the night comes back without anyone at the server.
constexpr std::int64_t kRetryMs = 5000;

// The line's terminal and what it does, made and run on the line's own thread.
class LineWorker {
  public:
    explicit LineWorker(ServerLine& line);
    ~LineWorker();

    void run();

    void queue(const std::string& file) {
        queue_.push_back(file);
        publish();
    }
    void cancel() {
        if (!terminal_->transfers().buttons_enabled() || terminal_->transfers().answer_waiting()) {
            terminal_->transfers().reset();
            last_result_ = terminal_->status_line().text();
        }
        publish();
    }
    void pause() {
        if (paused_) return;
        paused_ = true;
        paused_since_ms_ = loop_.now_ms();
        terminal_->engine().set_paused(true);
        publish();
    }
    void resume() {
        paused_ = false;
        terminal_->engine().set_paused(false);
        publish();
    }

  private:
    enum class Doing { kNothing, kListening, kSending };

    void step();
    // A send of the line's own (a queued program, a request's answer) is over, however it
    // ended: its file goes, and the format's own Wait for Signal comes back.
    void forget_send();
    void after_receive();
    void start_next();
    void publish();
    LineState state() const;
    // The text held now, as the wire carried it: the code page of the wire, CR LF line ends.
    std::string held_text() const;

    ServerLine& line_;
    QtEventLoop loop_;
    LineSurface surface_;
    TextBuffer buffer_;
    ProgramText editor_{buffer_};
    AddressedPort port_;
    std::unique_ptr<Terminal> terminal_;
    Doing doing_ = Doing::kNothing;
    std::deque<std::string> queue_;
    std::string program_;  // the file being sent; empty for a text received or an answer
    std::string last_result_;
    bool paused_ = false;
    bool format_waits_for_signal_ = false;
    std::int64_t paused_since_ms_ = 0;
    std::int64_t retry_at_ms_ = 0;
    bool in_error_ = false;
};

LineWorker::LineWorker(ServerLine& line)
    : line_(line),
      surface_(line.config().name),
      port_([port = line.config().port](int) { return port; }) {
    ProductEnvironment environment = ProductEnvironment::from_process();
    environment.data_dir_override = line_.folder().string();
    terminal_ = std::make_unique<Terminal>(environment, surface_, editor_, port_, loop_);
    terminal_->transfers().set_journal_port(line_.config().port);
    terminal_->transfers().set_request_folders(line_.config().folders);
    // A received text's record waits until the text is in the library, so it names the file.
    terminal_->journal().hold_receive_records(true);
    terminal_->journal().on_record = [this](const std::string& record) { line_.add_record(record); };
    terminal_->start_up();
    terminal_->settings().set_mazatrol_visible(true);
    terminal_->formats().store().switch_machine_format(line_.config().format);
    format_waits_for_signal_ = terminal_->settings().wait_for_signal();
    surface_.on_change = [this] { publish(); };
    loop_.set_error_handler([this](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // A script that failed in a filter: the transfer stands where it stopped; the line
            // ends it and listens again.
            log(kServerLog, LogLevel::warning, line_.config().name + ": " + e.what());
            terminal_->transfers().reset();
            last_result_ = std::string("Script Error: ") + e.what();
            forget_send();
        }
    });
}

LineWorker::~LineWorker() {
    surface_.on_change = nullptr;
}

void LineWorker::run() {
    publish();
    while (!line_.stop_requested_.load()) {
        loop_.wait_for_events(20);
        std::deque<std::function<void(LineWorker&)>> commands;
        {
            std::lock_guard lock(line_.mutex_);
            commands.swap(line_.commands_);
        }
        for (auto& command : commands)
            command(*this);
        step();
    }
    // The server stops: whatever runs ends as Reset would end it, with its stop line and its
    // journal record; a receive's text is kept as its copy.
    auto& transfers = terminal_->transfers();
    const bool receiving = terminal_->engine().phase() == TransferPhase::kReceiving;
    if (!transfers.buttons_enabled() || transfers.answer_waiting()) {
        transfers.reset();
        loop_.process_messages();
    }
    if (receiving && terminal_->files().line_count() > 0 && terminal_->files().is_text_modified())
        after_receive();
    terminal_->journal().release_held();
    terminal_->shut_down();
}

void LineWorker::step() {
    auto& transfers = terminal_->transfers();
    if (!transfers.buttons_enabled()) {
        // A request's answer starts by itself, from the controller's timer.
        if (doing_ == Doing::kNothing) doing_ = Doing::kSending;
        // A port lost under a send holds the buttons until Reset, for an operator to see:
        // here the line frees itself, and the record and the stop line stay as they are.
        if (terminal_->engine().phase() == TransferPhase::kIdle &&
            !terminal_->engine().line_loop_running() &&
            status_meaning(surface_.status()) == StatusMeaning::kAlarm) {
            last_result_ = surface_.status();
            transfers.reset();
            forget_send();
            in_error_ = true;
            retry_at_ms_ = loop_.now_ms() + kRetryMs;
            publish();
            return;
        }
        // A queued program takes the line from a receive that only listens.
        if (doing_ == Doing::kListening && !queue_.empty() && !paused_ &&
            terminal_->engine().phase() == TransferPhase::kReceiving &&
            terminal_->engine().received_bytes() == 0) {
            transfers.reset();
            terminal_->journal().discard_held();
            doing_ = Doing::kNothing;
            if (transfers.buttons_enabled()) start_next();
        }
        publish();
        return;
    }
    // The line is free: what just ended is dealt with first.
    if (doing_ == Doing::kListening) {
        doing_ = Doing::kNothing;
        after_receive();
    } else if (doing_ == Doing::kSending) {
        last_result_ = terminal_->status_line().text();
        forget_send();
        if (status_meaning(last_result_) == StatusMeaning::kAlarm) {
            in_error_ = true;
            retry_at_ms_ = loop_.now_ms() + kRetryMs;
        }
    }
    if (transfers.answer_waiting()) {
        // The answer goes by itself after the format's delay, unless the office paused the
        // line: then it waits for resume.
        if (paused_) transfers.reset();
        publish();
        return;
    }
    if (paused_ && !queue_.empty()) {
        publish();
        return;
    }
    if (loop_.now_ms() < retry_at_ms_) {
        publish();
        return;
    }
    start_next();
    publish();
}

void LineWorker::forget_send() {
    doing_ = Doing::kNothing;
    program_.clear();
    terminal_->settings().set_wait_for_signal(format_waits_for_signal_);
}

void LineWorker::after_receive() {
    auto& journal = terminal_->journal();
    auto& files = terminal_->files();
    const std::string status = terminal_->status_line().text();
    if (terminal_->transfers().answer_waiting()) {
        // A request: the control's question, answered on its own; nothing to keep.
        last_result_ = status;
        journal.release_held();
        return;
    }
    const bool alarm = status_meaning(status) == StatusMeaning::kAlarm;
    if (files.line_count() > 0 && files.is_text_modified()) {
        const std::string text = held_text();
        std::string name = files.proposed_program_file_name();
        // A program cut short is kept under a name that says so: it must never pass for the
        // program it began as.
        if (name.empty() || alarm || !status.starts_with(Translations::ui_finished_receiving))
            name = (name.empty() ? std::string("received") : name) + "-" +
                   utc_stamp(std::chrono::system_clock::now()) + ".partial";
        try {
            const KeptProgram kept = keep_in_library(line_.config().incoming, name, text);
            journal.name_file(kept.path);
            files.set_text_modified(false);
            last_result_ = status + ": " + name_part(kept.path) + (kept.new_file ? "" : " (unchanged)");
        } catch (const FileError& error) {
            // Not lost: the terminal's own copy of a received text takes it.
            log(kServerLog, LogLevel::warning,
                line_.config().name + ": not kept in " + line_.config().incoming + ": " +
                    error.what());
            terminal_->transfers().keep_received_text();
            const std::string copy = terminal_->transfers().last_received_copy();
            if (!copy.empty()) files.set_text_modified(false);
            last_result_ = status + ": " + (copy.empty() ? std::string("not kept") : copy);
        }
    } else if (!status.starts_with(Translations::ui_waiting_for_data)) {
        last_result_ = status;
    }
    journal.release_held();
    if (alarm) {
        in_error_ = true;
        retry_at_ms_ = loop_.now_ms() + kRetryMs;
    }
}

void LineWorker::start_next() {
    auto& transfers = terminal_->transfers();
    auto& files = terminal_->files();
    // Nothing held may stand in the way of the next transfer: a text not kept stays, and
    // the line waits (it was logged).
    if (files.is_text_modified() && files.line_count() > 0) {
        retry_at_ms_ = loop_.now_ms() + kRetryMs;
        return;
    }
    if (!queue_.empty() && !paused_) {
        program_ = queue_.front();
        queue_.pop_front();
        files.load_program(program_);
        terminal_->settings().set_wait_for_signal(line_.config().queue_start ==
                                                  QueueStart::kOnSignal);
        transfers.send(1);
        if (!transfers.buttons_enabled()) {
            doing_ = Doing::kSending;
            in_error_ = false;
        } else {
            last_result_ = terminal_->status_line().text() + ": " + name_part(program_);
            forget_send();
            in_error_ = status_meaning(last_result_) == StatusMeaning::kAlarm;
            retry_at_ms_ = loop_.now_ms() + kRetryMs;
        }
        return;
    }
    files.clear_current_file();
    files.set_text("");
    transfers.receive();
    if (!transfers.buttons_enabled()) {
        doing_ = Doing::kListening;
        in_error_ = false;
    } else {
        // The port could not be opened: said on the status, tried again later.
        in_error_ = true;
        last_result_ = terminal_->status_line().text();
        retry_at_ms_ = loop_.now_ms() + kRetryMs;
    }
}

std::string LineWorker::held_text() const {
    const EditorText& editor = terminal_->files().editor();
    int last = editor.line_count();
    // The line end after the closing "%" adds an empty line when it comes in the same read
    // as the "%", and none when it comes later: the program kept ends at its end mark, so the
    // same program punched twice is the same file.
    int end = last;
    while (end > 0 && editor.line(end).empty()) --end;
    if (end > 0 && end < last && editor.line(end) == "%") last = end;
    return wire_text(editor, last);
}

LineState LineWorker::state() const {
    const auto& transfers = terminal_->transfers();
    if (!transfers.buttons_enabled()) {
        switch (terminal_->engine().phase()) {
            case TransferPhase::kOpeningPort:
            case TransferPhase::kWaitingForStart:
                return LineState::kWaiting;
            case TransferPhase::kSending:
                return paused_ ? LineState::kHeld : LineState::kSending;
            case TransferPhase::kHeld:
                return LineState::kHeld;
            case TransferPhase::kReceiving:
            case TransferPhase::kMazatrolExchange:
                return surface_.status().starts_with(Translations::ui_waiting_for_data)
                           ? (paused_ ? LineState::kStopped : LineState::kIdle)
                           : LineState::kReceiving;
            case TransferPhase::kIdle:
                return LineState::kWaiting;
        }
    }
    if (transfers.answer_waiting()) return LineState::kWaiting;
    if (in_error_) return LineState::kError;
    return paused_ ? LineState::kStopped : LineState::kIdle;
}

void LineWorker::publish() {
    if (!terminal_) return;
    LineStatus s;
    s.line = line_.config().name;
    s.format = line_.config().format;
    s.port = line_.config().port;
    s.state = state();
    s.status = surface_.status();
    if (paused_ && (s.state == LineState::kHeld || s.state == LineState::kStopped))
        s.status = "Paused";
    const auto& engine = terminal_->engine();
    const auto& progress = engine.progress();
    const std::int64_t now = loop_.now_ms();
    if (s.state == LineState::kSending || s.state == LineState::kHeld ||
        s.state == LineState::kWaiting) {
        s.program = name_part(program_.empty() ? terminal_->files().current_file() : program_);
        if (progress.active()) {
            s.at_line = progress.current_line();
            s.line_count = progress.total_lines();
            s.percent = s.line_count > 0 ? static_cast<int>(100 * s.at_line / s.line_count) : 0;
            s.seconds_left = progress.seconds_left(now).value_or(-1);
            s.held_seconds = progress.held_for_ms(now) / 1000;
            if (paused_) s.held_seconds = (now - paused_since_ms_) / 1000;
        }
    }
    s.last_result = last_result_;
    s.queue.reserve(queue_.size());
    for (const auto& file : queue_)
        s.queue.push_back(name_part(file));
    line_.publish(s);
}

// --- the line, from any thread ---

ServerLine::ServerLine(LineConfig config, std::filesystem::path config_folder,
                       std::filesystem::path line_folder)
    : config_(std::move(config)),
      config_folder_(std::move(config_folder)),
      line_folder_(std::move(line_folder)) {
    status_.line = config_.name;
    status_.format = config_.format;
    status_.port = config_.port;
    status_.status = "Starting";
}

ServerLine::~ServerLine() {
    stop();
}

void ServerLine::start() {
    if (thread_) return;
    prepare_line_folder(config_, config_folder_, line_folder_, config_.incoming);
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
}

void ServerLine::stop() {
    stop_requested_ = true;
    if (thread_) thread_->wait();
}

void ServerLine::run() {
    try {
        LineWorker worker(*this);
        worker.run();
    } catch (const std::exception& e) {
        // Nothing of one line may take the server down: the line says why it stopped.
        log(kServerLog, LogLevel::critical, config_.name + ": the line stopped: " + e.what());
        LineStatus s = status();
        s.state = LineState::kError;
        s.status = std::string("Line Stopped: ") + e.what();
        publish(s);
    }
}

LineStatus ServerLine::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void ServerLine::publish(const LineStatus& status) {
    std::lock_guard lock(mutex_);
    LineStatus next = status;
    next.changed_ms = status_.changed_ms;
    if (next == status_) return;
    next.changed_ms = unix_now_ms();
    status_ = std::move(next);
    ++version_;
}

void ServerLine::add_record(const std::string& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
    ++version_;
}

std::vector<std::string> ServerLine::take_records() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> records;
    records.swap(records_);
    return records;
}

void ServerLine::post(std::function<void(LineWorker&)> command) {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(command));
}

std::string ServerLine::queue(const std::string& file) {
    std::string path;
    const std::string refusal = queue_refusal(file, config_, &path);
    if (!refusal.empty()) return refusal;
    post([path](LineWorker& worker) { worker.queue(path); });
    return {};
}

void ServerLine::cancel() {
    post([](LineWorker& worker) { worker.cancel(); });
}

void ServerLine::pause() {
    post([](LineWorker& worker) { worker.pause(); });
}

void ServerLine::resume() {
    post([](LineWorker& worker) { worker.resume(); });
}

}  // namespace perfora
