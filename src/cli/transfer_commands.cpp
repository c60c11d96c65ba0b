#include "cli/transfer_commands.h"

#include "cli/cli_app.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "terminal/terminal.h"
#include "text/path_util.h"
#include "text/program_text.h"
#include "text/text_buffer.h"
#include "text/text_file.h"
#include "text/new_file.h"
#include "nc/program_name.h"
#include "terminal/received_copies.h"
#include "config/translations.h"
#include "cli/cli_event_loop.h"
#include "cli/console_surface.h"
#include "cli/transfer_watch.h"
#include "qt/qt_event_loop.h"
#include "qt/addressed_port.h"
#include "script/script_host.h"
#include "serial/capture_port.h"
#include "serial/port_mapping.h"

namespace perfora {
namespace {

// A loop whose sleeps take no time and that looks at pending events only now and then: a
// dry run needs the bytes, not the character delay, and is not slowed by the event pump that
// a send runs before every byte.
class NoSleepLoop : public QtEventLoop {
  public:
    void sleep_ms(int) override {}
    void process_messages() override {
        if (++calls_ % 4096 == 0) QtEventLoop::process_messages();
    }
    // The send asks the time for every character; a dry run's time is only its progress
    // display, so the clock is read now and then (it was nearly half a dry run's work).
    std::int64_t now_ms() const override {
        if (clock_calls_++ % 1024 == 0) now_ = QtEventLoop::now_ms();
        return now_;
    }

  private:
    unsigned calls_ = 0;
    mutable unsigned clock_calls_ = 0;
    mutable std::int64_t now_ = 0;
};

// The core on the console, the in-memory editor and a port, on the chosen format.
struct HeadlessSystem {
    HeadlessSystem(const TransferOptions& options, std::ostream& err, SerialPort* capture,
                   EventLoop& loop)
        : surface(err, ::isatty(STDERR_FILENO) == 1),
          port([this, override = options.port](int number) {
              return override.empty() ? port_device_path(number, terminal->ini()) : override;
          }),
          terminal(std::make_unique<Terminal>(options.environment, surface, editor,
                                             capture ? *capture : port, loop)) {
        // A capture port is no machine: what a dry run "sent" went nowhere to be journaled.
        if (capture) terminal->journal().set_folder("");
        terminal->transfers().set_journal_port(options.port);
        terminal->start_up();
        const std::string name =
            options.format.empty()
                ? terminal->ini().read_string(kTapehouseSection, "LastMachine", kDefaultFormatName)
                : options.format;
        terminal->settings().set_mazatrol_visible(true);
        terminal->formats().store().switch_machine_format(name);
    }

    ConsoleSurface surface;
    TextBuffer buffer;
    // The buffer, or a program above LargeProgramMB read from its file as the send goes.
    ProgramText editor{buffer};
    // The device or the device server the format's port names (or --port), chosen at open.
    AddressedPort port;
    std::unique_ptr<Terminal> terminal;
};

bool is_one_of(const std::string& status, std::initializer_list<std::string_view> texts) {
    for (auto text : texts) {
        if (status.find(text) != std::string::npos) return true;
    }
    return false;
}

// Statuses after which a send is over, one way or another.
bool send_over(const std::string& status) {
    return is_one_of(status,
                     {Translations::ui_finished_sending, Translations::ui_send_cancelled,
                      Translations::ui_serial_port_lost, Translations::ui_error_writing_to,
                      Translations::ui_cannot_initialize, Translations::ui_serial_port_not_found,
                      Translations::ui_output_filter_not_loaded, Translations::ui_file_cut_short});
}

// Waits for `done` or for the watch to end the transfer, which it does from the pump.
void wait_until(EventLoop& loop, const TransferWatch& watch, const std::function<bool()>& done) {
    while (!done() && !watch.ended())
        loop.wait_for_events(20);
}

std::string absolute_path(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

void load_program(HeadlessSystem& h, const TransferOptions& options) {
    if (!h.terminal->files().load_large_program(options.file)) h.editor.load_file(options.file);
    // By its whole path: a bare name is what the Mazatrol exchange shows, and is no file the
    // journal could read to fingerprint.
    h.terminal->files().set_current_file(absolute_path(options.file));
}

// Send as the Send button does. A start line goes to the engine itself rather than through
// the caret, which cannot stand beyond the last line: a start line there sends only the
// after-file string. False, after telling why, when the program is empty: Send then starts
// nothing and shows nothing, and no status would ever end the wait.
bool start_send(HeadlessSystem& h, const TransferOptions& options, std::ostream& err) {
    h.terminal->transfers().send(options.start_line);
    if (h.terminal->transfers().buttons_enabled() && !send_over(h.surface.last_status()) &&
        !h.terminal->transfer().cancel_requested) {
        err << "perfora-cli: nothing to send in " << options.file << std::endl;
        return false;
    }
    return true;
}

// A resume starts at the stop line kept for this format and file, or at the line of those it
// offers that --resume-at names. False, after saying why, when there is none or the line is
// not offered: a send from anywhere else is not what the operator asked for.
bool choose_resume_line(HeadlessSystem& h, TransferOptions& options, std::ostream& err) {
    const auto stop = h.terminal->transfers().kept_stop_line();
    if (!stop) {
        err << "perfora-cli: no stop line is kept for " << options.file << " on the format "
            << h.terminal->formats().store().current_machine_name() << std::endl;
        return false;
    }
    const int line = options.resume_at > 0 ? options.resume_at : stop->cut_line;
    if (!resume_line_offered(*stop, line)) {
        err << "perfora-cli: line " << line << " is not one to resume at: the stop line of "
            << options.file << " offers line " << stop->cut_line << " (the cut line)";
        const auto& sent = stop->sent_before;
        if (!sent.empty()) {
            err << " and lines " << sent.back().line << " to " << sent.front().line
                << " sent whole before it";
            // Blank lines are no block a control shows, and are not offered.
            if (sent.front().line - sent.back().line + 1 != static_cast<int>(sent.size()))
                err << ", but for the blank ones";
        }
        err << std::endl;
        return false;
    }
    const std::string text = line == stop->cut_line ? stop->cut_text
                                                    : h.terminal->files().editor_line(line);
    err << "perfora-cli: resuming at line " << line << " of " << stop->line_count << ": " << text
        << std::endl;
    options.start_line = line;
    return true;
}

// --- Mazatrol formats: the program moves between the file and the port, not the editor ---

bool is_mazatrol(const HeadlessSystem& h) {
    return h.terminal->live().file_type == FileType::kMazatrol;
}

// The status line of a Mazatrol format says which protocol is running.
bool mazatrol_status_is(const HeadlessSystem& h, std::string_view text) {
    return h.surface.last_status() == "Mazatrol- " + std::string(text);
}

// Lists the file's folder in the browser, as the window shows it, and taps the file.
bool select_in_browser(HeadlessSystem& h, const std::string& file) {
    const std::string path = absolute_path(file);
    h.terminal->browser().set_window_shown();
    // The operator named the file: the format's extension filter must not hide it.
    h.terminal->settings().set_filter_files(false);
    h.terminal->folders().list_folder(folder_part(path));
    const auto& items = h.terminal->browser().items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == kBrowserFile && items[i].text == name_part(path)) {
            h.terminal->folders().file_tapped(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

// A receive whose port did not open stays armed for a machine it cannot hear; the window
// waits for the operator's Reset, the command ends at once. The reason is on the "port:" line.
bool receiving_port_open(const HeadlessSystem& h, std::ostream& err) {
    if (h.port.is_open()) return true;
    err << "perfora-cli: the port did not open: nothing can be received" << std::endl;
    return false;
}

// The port went away during the transfer: it is over, whatever else the status said before.
bool port_lost(const HeadlessSystem& h) {
    return is_one_of(h.surface.last_status(), {Translations::ui_serial_port_lost});
}

// Waits until the exchange gives the buttons back: finished, or cut short by Reset or by the
// loss of the port.
void wait_for_buttons(HeadlessSystem& h, EventLoop& loop, const TransferWatch& watch) {
    wait_until(loop, watch,
               [&] { return h.terminal->transfers().buttons_enabled() || port_lost(h); });
}

int send_mazatrol(HeadlessSystem& h, const TransferOptions& options, CliEventLoop& loop,
                  std::ostream& err) {
    if (!select_in_browser(h, options.file)) {
        err << "perfora-cli: cannot find " << options.file << std::endl;
        return 1;
    }
    TransferWatch watch(*h.terminal, loop, options.timeout_s);
    h.terminal->transfers().send();
    // The start runs through statuses of its own; the exchange is under way only once the
    // buttons are held.
    if (!watch.ended() &&
        (!h.terminal->transfer().sending || h.terminal->transfers().buttons_enabled())) {
        return 1;
    }
    wait_for_buttons(h, loop, watch);
    if (watch.ended()) {
        watch.report(err, "send");
        return 1;
    }
    return mazatrol_status_is(h, Translations::ui_finished_sending) ? 0 : 1;
}

int receive_mazatrol(HeadlessSystem& h, const TransferOptions& options, CliEventLoop& loop,
                     std::ostream& err) {
    if (options.output.empty() || options.output == "-") {
        err << "perfora-cli: a Mazatrol format receives into a file: give -o FILE" << std::endl;
        return 2;
    }
    const std::string path = absolute_path(options.output);
    h.terminal->browser().set_window_shown();
    h.terminal->folders().list_folder(folder_part(path));
    TransferWatch watch(*h.terminal, loop, options.timeout_s);
    h.terminal->transfers().receive();
    // The Save Mazatrol To box, filled in and confirmed; -o has answered the overwrite
    // question.
    h.terminal->files().set_save_filename(name_part(path));
    h.surface.set_answer_yes(true);
    h.terminal->files().confirm_save_as();
    h.surface.set_answer_yes(false);
    if (h.terminal->overlays().save_visible || h.terminal->transfers().buttons_enabled()) return 1;
    if (!receiving_port_open(h, err)) return 1;
    if (h.terminal->files().current_file() != path) {
        err << "perfora-cli: receiving into " << h.terminal->files().current_file() << std::endl;
    }
    wait_for_buttons(h, loop, watch);
    if (watch.ended()) {
        watch.report(err, "receive");
        err << "perfora-cli: nothing received to the end" << std::endl;
        return 1;
    }
    return mazatrol_status_is(h, Translations::ui_finished_receiving) ? 0 : 1;
}

// A large program's wire goes out as it is made, a megabyte at a time, instead of being held
// whole: to the output file (replaced only once the run has finished) or to standard output.
int dry_run_large(HeadlessSystem& h, CapturePort& capture, const TransferOptions& options,
                  std::ostream& out, std::ostream& err) {
    constexpr std::size_t kFlushAt = 1 << 20;
    std::unique_ptr<AtomicFileWriter> file;
    if (!options.output.empty()) file = std::make_unique<AtomicFileWriter>(options.output);
    const auto flush = [&] {
        if (file) {
            file->add(capture.wire);
        } else {
            out.write(capture.wire.data(), static_cast<std::streamsize>(capture.wire.size()));
        }
        capture.wire.clear();
    };
    capture.on_write = [&] {
        if (capture.wire.size() >= kFlushAt) flush();
    };
    const bool started = start_send(h, options, err);
    if (started) h.terminal->engine().drive_line_loop();
    capture.on_write = nullptr;
    if (!started || h.surface.last_status() != Translations::ui_finished_sending) return 1;
    flush();
    if (file) {
        file->commit();
    } else {
        out.flush();
    }
    return 0;
}

// The folder a receive without -o saves into: the format's default folder.
std::string default_receive_folder(const HeadlessSystem& h, std::ostream& err) {
    // A format that names no folder shows the file system's root in the browser; a received
    // program is not dropped there unasked.
    if (h.terminal->ini()
            .read_string(h.terminal->formats().store().current_machine_name(), "DefaultDir", "")
            .empty()) {
        err << "perfora-cli: the format names no default folder (DefaultDir): give -o FILE"
            << std::endl;
        return {};
    }
    const std::string folder = h.terminal->settings().default_read_directory();
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        err << "perfora-cli: the format's default folder \"" << folder
            << "\" is not a folder: give -o FILE" << std::endl;
        return {};
    }
    return with_trailing_separator(folder);
}

void tell_kept_copy(const HeadlessSystem& h, std::ostream& err) {
    if (!h.terminal->transfers().last_received_copy().empty()) {
        err << "perfora-cli: a copy of what arrived is in "
            << h.terminal->transfers().last_received_copy() << std::endl;
    }
}

// Saves the received text in `folder` under the program's own name (or "received" and the
// time when it names none) with `suffix`. Never over a file of that name unless `overwrite`:
// then it says which file is in the way, keeps the text in received/ and returns false.
bool save_under_own_name(HeadlessSystem& h, const std::string& folder, const std::string& suffix,
                         bool overwrite, std::ostream& err) {
    std::string name = h.terminal->files().proposed_program_file_name();
    if (name.empty()) {
        name = with_program_extension("received-" + utc_stamp(std::chrono::system_clock::now()),
                                      h.terminal->settings().default_extension());
    }
    const std::string path = folder + name + suffix;
    const std::string text = wire_text(h.editor);
    const auto keep_copy = [&] {
        if (h.terminal->transfers().last_received_copy().empty())
            h.terminal->transfers().keep_received_text();
        tell_kept_copy(h, err);
    };
    try {
        if (overwrite) {
            write_file_atomically(path, text);
        } else if (!write_new_file_atomically(path, text)) {
            err << "perfora-cli: " << path
                << " exists and is not overwritten (--overwrite replaces it)" << std::endl;
            keep_copy();
            return false;
        }
    } catch (const FileError& error) {
        err << "perfora-cli: " << error.what() << std::endl;
        keep_copy();
        return false;
    }
    h.terminal->journal().name_file(path);
    err << "perfora-cli: saved " << path << std::endl;
    return true;
}

// The receive's record waits for the file its text is saved to, and is written however the
// command ends.
class HeldReceiveRecord {
  public:
    explicit HeldReceiveRecord(JournalRecorder& journal) : journal_(journal) {
        journal_.hold_receive_records(true);
    }
    ~HeldReceiveRecord() {
        journal_.release_held();
        journal_.hold_receive_records(false);
    }
    HeldReceiveRecord(const HeldReceiveRecord&) = delete;
    HeldReceiveRecord& operator=(const HeldReceiveRecord&) = delete;

  private:
    JournalRecorder& journal_;
};

}  // namespace

int run_send_command(const TransferOptions& options, std::ostream&, std::ostream& err) {
    CliEventLoop loop;
    HeadlessSystem h(options, err, nullptr, loop);
    if (is_mazatrol(h) && (options.resume || options.resume_at > 0)) {
        err << "perfora-cli: a Mazatrol format sends whole programs: there is no line to resume at"
            << std::endl;
        return 1;
    }
    if (is_mazatrol(h)) return send_mazatrol(h, options, loop, err);
    load_program(h, options);
    TransferOptions chosen = options;
    if ((options.resume || options.resume_at > 0) && !choose_resume_line(h, chosen, err)) return 1;
    TransferWatch watch(*h.terminal, loop, options.timeout_s);
    if (!start_send(h, chosen, err)) return 1;
    wait_until(loop, watch, [&] { return send_over(h.surface.last_status()); });
    // The watch's Reset lands before the next byte; the line loop says how the send ended at
    // that turn.
    h.terminal->engine().drive_line_loop();
    // A log keeps only some progress lines; the place to go on from is always said.
    if (h.surface.last_status() != Translations::ui_finished_sending) {
        if (const auto stop = h.terminal->transfers().kept_stop_line()) {
            err << "perfora-cli: " << stopped_at_text(*stop) << "; send --resume goes on from it"
                << std::endl;
        }
    }
    if (watch.ended()) {
        watch.report(err, "send");
        return 1;
    }
    return h.surface.last_status() == Translations::ui_finished_sending ? 0 : 1;
}

int run_receive_command(const TransferOptions& options, std::ostream& out, std::ostream& err) {
    CliEventLoop loop;
    HeadlessSystem h(options, err, nullptr, loop);
    if (is_mazatrol(h)) return receive_mazatrol(h, options, loop, err);
    const bool to_stdout = options.output == "-";
    const HeldReceiveRecord held(h.terminal->journal());
    TransferWatch watch(*h.terminal, loop, options.timeout_s);
    h.terminal->transfers().receive();
    if (!receiving_port_open(h, err)) return 1;
    std::string own_folder;
    if (options.output.empty()) {
        // Checked before the program comes: once it is here it must have somewhere to go.
        own_folder = default_receive_folder(h, err);
        if (own_folder.empty()) return 1;
    }
    const auto finished = [&] {
        return h.surface.last_status() == Translations::ui_finished_receiving ||
               (h.terminal->transfer().cancel_requested &&
                h.terminal->transfers().buttons_enabled()) ||
               port_lost(h);
    };
    wait_until(loop, watch, finished);
    if (h.terminal->engine().receive_lost()) {
        // What came before the port went away is kept, under a name that says it is not whole.
        if (to_stdout) {
            out << wire_text(h.editor) << std::flush;
        } else if (!own_folder.empty()) {
            // When that fails it has said so, and where the copy is.
            if (!save_under_own_name(h, own_folder, ".partial", options.overwrite, err)) return 1;
        } else {
            h.editor.save_file(options.output + ".partial");
            h.terminal->journal().name_file(options.output + ".partial");
            err << "perfora-cli: what arrived is in " << options.output << ".partial" << std::endl;
        }
        tell_kept_copy(h, err);
        return 1;
    }
    if (h.surface.last_status() != Translations::ui_finished_receiving) {
        watch.report(err, "receive");
        err << "perfora-cli: nothing received to the end" << std::endl;
        tell_kept_copy(h, err);
        return 1;
    }
    if (to_stdout) {
        out << wire_text(h.editor) << std::flush;
    } else if (!own_folder.empty()) {
        if (!save_under_own_name(h, own_folder, "", options.overwrite, err)) return 1;
    } else {
        h.editor.save_file(options.output);
        h.terminal->journal().name_file(options.output);
    }
    if (h.terminal->engine().receive_ended_by_silence()) {
        err << "perfora-cli: the receive ended by silence, no end mark came" << std::endl;
        return kExitEndedBySilence;
    }
    return 0;
}

int run_script_command(const TransferOptions& options, std::ostream& out, std::ostream& err) {
    NoSleepLoop loop;
    CapturePort capture;
    HeadlessSystem h(options, err, &capture, loop);
    if (!options.output.empty()) {
        h.editor.load_file(options.output);
        h.terminal->files().set_current_file(options.output);
    }
    h.terminal->live().send_event = options.file;
    h.terminal->scripts().load_script_slot(ScriptHost::kSendEvent);
    if (!h.terminal->scripts().slot_compiled(ScriptHost::kSendEvent)) return 1;
    h.terminal->scripts().run_script();
    out << wire_text(h.editor) << std::flush;
    if (!capture.wire.empty()) {
        err << "perfora-cli: the script wrote " << capture.wire.size() << " bytes to the port"
            << std::endl;
    }
    return 0;
}

int run_dry_run_command(const TransferOptions& options, std::ostream& out, std::ostream& err) {
    NoSleepLoop loop;
    CapturePort capture;
    HeadlessSystem h(options, err, &capture, loop);
    if (is_mazatrol(h)) {
        // The control leads a Mazatrol exchange; without it nothing would go out.
        err << "perfora-cli: dry-run shows text sends; a Mazatrol format sends only when the "
               "control asks"
            << std::endl;
        return 1;
    }
    load_program(h, options);
    // Nobody is there to give the signal, and waiting for it puts nothing on the wire.
    h.terminal->settings().set_wait_for_signal(false);
    // The stop line kept from a send to the machine is still where the machine stands.
    h.terminal->transfers().set_sends_reach_machine(false);
    if (h.terminal->files().large_program()) return dry_run_large(h, capture, options, out, err);
    if (!start_send(h, options, err)) return 1;
    // Nothing else runs meanwhile: the line loop's turns are taken right here.
    h.terminal->engine().drive_line_loop();
    if (h.surface.last_status() != Translations::ui_finished_sending) return 1;
    if (options.output.empty()) {
        out.write(capture.wire.data(), static_cast<std::streamsize>(capture.wire.size()));
        out.flush();
    } else {
        write_file_atomically(options.output, capture.wire);
    }
    return 0;
}

}  // namespace perfora
