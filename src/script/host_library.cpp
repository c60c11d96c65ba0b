/*
 * Makes the program's editor, sender, settings and files callable from scripts by name. One table
 * pairs a name and its parameter text with a member function; Init() registers a wrapper per row,
 * and must run before a script can call in. A call goes through the wrapper into the routine,
 * which reads its arguments from the ScriptCall and puts its result there. Two engines are in
 * play: services_.engine() does the sending, host_.engine() runs the script. The script's text
 * file and the list of files to send are kept between calls.
 */
#include "script/host_library.h"

#include <filesystem>
#include <stdexcept>

#include "text/code_page.h"
#include "text/editor_text.h"
#include "config/settings_model.h"
#include "text/text_buffer.h"
#include "text/text_file.h"
#include "script/nc_words.h"
#include "script/script_host.h"
#include "script/script_services.h"
#include "serial/serial_link.h"
#include "serial/transfer_engine.h"
#include "serial/transfer_state.h"

namespace perfora {
namespace {

using L = HostLibrary;
constexpr auto kNone = ScriptResult::kNone;
constexpr auto kInteger = ScriptResult::kInteger;
constexpr auto kAny = ScriptResult::kAnyValue;
constexpr auto kWaits = HostLibrary::kWaits;

// Parameters counted from a description such as "Address: string; Value: Double".
int parameter_count(const char* text) {
    // Semicolons separate parameters, so "Address: string; Value: Double" has one and counts 2.
    // The empty text is caught first, since counting starts at 1.
    if (!text || !*text) return 0;
    int count = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == ';') ++count;
    }
    return count;
}

[[noreturn]] void index_error(long long index) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

int checked_line(const EditorText& editor, long long index) {
    if (index < 1 || index > editor.line_count()) index_error(index - 1);
    return static_cast<int>(index);
}

// Gathers the whole file before splitting, so a CR LF cut between two chunks still ends one line.
// A FileError passes through to the caller: SendFile() catches it, AddFile() and AddBatchFile()
// let it end the call.
std::vector<std::string> read_lines(const std::string& path) {
    std::string text;
    read_text_file(path, false, [&text](std::string_view chunk) { text.append(chunk); });
    return split_crlf_lines(text);
}

}  // namespace

// Built on the first call and shared by later ones. A row holds a member pointer but no object;
// Init() supplies that. The parameter text is counted as well as handed to the engine, so it has
// to list the arguments the routine reads, separated by semicolons.
const std::vector<L::Entry>& HostLibrary::entries() {
    static const std::vector<Entry> table = {
        // Script control, messages and globals.
        {"Stop", "S: string", kNone, &L::Stop, kWaits},
        {"ScriptReset", "", kNone, &L::ScriptReset},
        {"Cancel", "", kNone, &L::Cancel},
        {"Wait", "Milliseconds: Integer", kNone, &L::Wait, kWaits},
        {"Note", "S: string", kNone, &L::Note},
        {"GetMachineName", "", kAny, &L::GetMachineName},
        // I/O line and filter state.
        {"GetIOLine", "", kAny, &L::GetIOLine},
        {"SetIOLine", "Line: string", kNone, &L::SetIOLine},
        {"IsFirstLine", "", kAny, &L::IsFirstLine},
        {"IsLastLine", "", kAny, &L::IsLastLine},
        // Editor text.
        {"GetLine", "Index: Integer", kAny, &L::GetLine},
        {"SetLine", "Index: Integer; Line: string", kNone, &L::SetLine},
        {"InsertLine", "S: string", kNone, &L::InsertLine},
        {"DeleteLine", "Index: Integer", kNone, &L::DeleteLine},
        {"AddLine", "Line: string", kNone, &L::AddLine},
        {"CurrentLine", "", kAny, &L::CurrentLine},
        {"SetCurrentLine", "S: string", kNone, &L::SetCurrentLine},
        {"CurrentLineNum", "", kInteger, &L::CurrentLineNum},
        {"GotoLine", "Index: Integer", kNone, &L::GotoLine},
        {"LineCount", "", kInteger, &L::LineCount},
        {"SelectStart", "", kInteger, &L::SelectStart},
        {"SelectEnd", "", kInteger, &L::SelectEnd},
        {"SelectLines", "StartLine: Integer; EndLine: Integer", kNone, &L::SelectLines},
        {"SelectAll", "", kNone, &L::SelectAll},
        {"ClearEditor", "", kAny, &L::ClearEditor},
        {"LoadFile", "Filename: string", kNone, &L::LoadFile},
        {"AddFile", "Filename: String", kAny, &L::AddFile},
        {"TriggerAutoSave", "Filename: string", kNone, &L::TriggerAutoSave},
        // NC word operations.
        {"GetValue", "Address: string", kAny, &L::GetValue},
        {"GetValue_S", "Address: string; S: string", kAny, &L::GetValue_S},
        {"HasAddress", "Address: string", kAny, &L::HasAddress},
        {"HasAddress_S", "Address: string; Line: string", kAny, &L::HasAddress_S},
        {"GetComment", "", kAny, &L::GetComment},
        {"GetComment_S", "Line: string", kAny, &L::GetComment_S},
        {"StripComment", "", kNone, &L::StripComment},
        {"StripComment_S", "Line: string", kAny, &L::StripComment_S},
        {"StripSpaces", "", kNone, &L::StripSpaces},
        {"StripSpaces_S", "Line: string", kAny, &L::StripSpaces_S},
        {"AddSpaces", "", kNone, &L::AddSpaces},
        {"AddSpaces_S", "Line: string", kAny, &L::AddSpaces_S},
        {"Front", "f: string", kNone, &L::Front},
        {"Front_S", "S: string; Line: string", kAny, &L::Front_S},
        {"Rear", "r: string", kNone, &L::Rear},
        {"Rear_S", "S: string; Line: string", kAny, &L::Rear_S},
        {"Remove", "Address: string", kNone, &L::Remove},
        {"Remove_S", "Address: string; Line: string", kAny, &L::Remove_S},
        {"ReplaceValue", "Address: string; Value: Double", kAny, &L::ReplaceValue},
        {"ReplaceValue_S", "Address: string; Value: Double; Line: string", kAny,
         &L::ReplaceValue_S},
        {"ChangeV", "Address: string; OldValue: Double; NewValue: Double; NumFormat: Integer",
         kNone, &L::ChangeV},
        {"ChangeV_S",
         "Address: string; OldValue: Double; NewValue: Double; NumFormat: Integer; S: string", kAny,
         &L::ChangeV_S},
        {"Offset", "Address: string; Value: Double", kNone, &L::Offset},
        {"Offset_S", "Address: string; Value: Double; Line: string", kAny, &L::Offset_S},
        {"Scale", "Address: string; Value: Double", kNone, &L::Scale},
        {"Scale_S", "Address: string; Value: Double; Line: string", kAny, &L::Scale_S},
        {"Rotate", "Angle: Double", kNone, &L::Rotate},
        {"Rotate_S", "Angle: Double; Line: string", kAny, &L::Rotate_S},
        {"FormatNumber", "Value: Double", kAny, &L::FormatNumber},
        // Serial output and sending.
        {"Punch", "", kNone, &L::Punch, kWaits},
        {"Output", "S: string", kNone, &L::Output, kWaits},
        {"SendXon", "", kNone, &L::SendXon, kWaits},
        {"SendXoff", "", kNone, &L::SendXoff, kWaits},
        {"SendFile", "Filename: string", kAny, &L::SendFile, kWaits},
        {"FinishedSending", "", kNone, &L::FinishedSending, kWaits},
        {"DNCSetting", "Item: Integer; Value: Integer", kNone, &L::DNCSetting},
        {"AddMultiFile", "Filename: String", kAny, &L::AddMultiFile},
        {"AddBatchFile", "Filename: String", kAny, &L::AddBatchFile},
        {"PunchMulti", "", kAny, &L::PunchMulti, kWaits},
        {"PunchManRead", "S: string", kNone, &L::DoNothing},
        {"PunchLeader", "Inches: Integer", kNone, &L::DoNothing},
        // Script text file.
        {"CreateFile", "Filename: string", kNone, &L::CreateFile},
        {"OpenFile", "Filename: string", kNone, &L::OpenFile},
        {"WriteToFile", "S: string", kNone, &L::WriteToFile},
        {"CloseFile", "", kNone, &L::CloseFile},
        {"ExecuteFile", "Filename: string; Param: string", kNone, &L::ExecuteFile, kWaits},
        // Spreadsheet.
        {"ExcelAdd", "Row: Integer; Col: Integer; S: string", kNone, &L::ExcelAdd},
        {"ExcelGet", "Row: Integer; Col: Integer", kAny, &L::ExcelGet},
        {"ExcelColor", "Row: Integer; Col: Integer; Color: Integer", kNone, &L::ExcelColor},
        {"release_excel", "", kNone, &L::release_excel},
        // File lists and file browser.
        {"FileNameFromList", "", kAny, &L::FileNameFromList},
        {"GetSelectedFileCount", "", kAny, &L::GetSelectedFileCount},
        {"GetSelectedFilename", "Index: integer", kAny, &L::GetSelectedFilename},
        {"FirstListFile", "", kNone, &L::DoNothing},
        {"NextListFile", "", kNone, &L::DoNothing},
        {"ListFileCount", "", kInteger, &L::ListFileCount},
        {"IsLastListFile", "", kAny, &L::IsLastListFile},
        {"SetListFolder", "FolderName: string", kAny, &L::SetListFolder},
        {"ListFileFilter", "Filter: string", kNone, &L::DoNothing},
        // Print functions.
        {"Print", "S: string", kNone, &L::DoNothing},
        {"SavePrint", "Filename: string", kNone, &L::DoNothing},
        {"ClearPrint", "", kNone, &L::DoNothing},
    };
    return table;
}

// Init() registers these properties from its own code and not from this list, so a name added or
// dropped here needs the same change there.
const std::vector<const char*>& HostLibrary::property_names() {
    static const std::vector<const char*> names = {
        "Global1", "Global2", "Global3", "Global4",        "Global5",        "Global6",
        "Global7", "Global8", "Global9", "DefaultSaveDir", "DefaultReadDir", "DefaultExt",
    };
    return names;
}

HostLibrary::HostLibrary(ScriptHost& host, ScriptServices& services)
    : host_(host), services_(services) {}

// The registered lambdas hold this library, the engine and the settings by pointer or reference,
// so these must outlive the last script call.
void HostLibrary::Init(ScriptEngine& engine) {
    for (const Entry& entry : entries()) {
        const auto routine = entry.routine;
        const ScriptResult result = entry.result;
        const bool waits = entry.time == kWaits;
        engine.add_function(LibraryName(), entry.name, parameter_count(entry.parameters),
                            entry.parameters, entry.result,
                            [this, routine, result, waits, &engine](ScriptCall& c) {
                                // The guard lives for just this one call and is released even when
                                // the routine leaves by an exception.
                                if (waits) {
                                    const ScriptWatch::Waiting waiting(engine.watch());
                                    (this->*routine)(c);
                                } else {
                                    (this->*routine)(c);
                                }
                                // A routine of kind "any value" that hands back nothing gives
                                // the script an empty value.
                                if (result != ScriptResult::kNone && c.results() == 0) {
                                    c.result_empty();
                                }
                            });
    }
    // The nine globals live in the engine's held slots 1 to 9, not in this object. Reading pushes
    // the slot's value and hands back what was just pushed (-1); writing stores argument 1, with
    // no conversion to text or number here.
    for (int n = 1; n <= 9; ++n) {
        // n is captured by value because the lambdas run after the loop variable is gone.
        engine.add_property(
            LibraryName(), "Global" + std::to_string(n),
            [&engine, n](ScriptCall& c) {
                engine.push_held(n);
                c.result_argument(-1);
            },
            [&engine, n](ScriptCall&) { engine.store_held(n, 1); });
    }
    SettingsModel& settings = services_.settings();
    // Both names work on one setting: after a script sets DefaultSaveDir, DefaultReadDir returns
    // the same folder.
    for (const char* name : {"DefaultSaveDir", "DefaultReadDir"}) {
        engine.add_property(
            LibraryName(), name,
            [&settings](ScriptCall& c) { c.result_text(settings.default_read_directory()); },
            [&settings](ScriptCall& c) { settings.set_default_read_directory(c.text(1)); });
    }
    engine.add_property(
        LibraryName(), "DefaultExt",
        [&settings](ScriptCall& c) { c.result_text(settings.default_extension()); },
        [&settings](ScriptCall& c) { settings.set_default_extension(c.text(1)); });
}

// --- script control, messages --------------------------------------------------------------

void L::Stop(ScriptCall& c) {
    // The answer decides about the script alone: the send is cancelled either way, and the script
    // is halted if the answer was to abort.
    const bool abort = services_.ask_abort(c.text(1));
    services_.engine().request_cancel();
    if (abort) host_.engine().halt();
}

void L::ScriptReset(ScriptCall&) {
    // Closed before the halt, so the file is shut whether or not halt() comes back.
    if (file_.is_open()) file_.close();
    host_.engine().halt();
}

// Resets the sender and lets the script run on, unlike Stop(), which can halt it.
void L::Cancel(ScriptCall&) {
    services_.engine().reset();
}

void L::Wait(ScriptCall& c) {
    // A negative count would block the window for good. The wait is slept in short slices with
    // the event pump in between, as a long run lets it run, so that the window repaints and a
    // Reset pressed meanwhile ends the script.
    long long left = std::min<long long>(c.integer(1), 1 << 30);
    ScriptWatch& watch = host_.engine().watch();
    while (left > 0) {
        const long long slice = std::min<long long>(left, kWaitSliceMs);
        services_.sleep_ms(static_cast<int>(slice));
        left -= slice;
        // No pump after the last slice: the wait is over and the script goes on at once.
        if (left > 0 && !watch.pump()) host_.engine().halt();
    }
}

void L::Note(ScriptCall& c) {
    services_.show_status(c.text(1));
}

void L::GetMachineName(ScriptCall& c) {
    c.result_text("");
}

// --- I/O line -------------------------------------------------------------------------------

void L::GetIOLine(ScriptCall& c) {
    c.result_text(host_.io_line);
}
// Changes the host's io_line, the field that GetIOLine() reads; the editor's text is left alone.
void L::SetIOLine(ScriptCall& c) {
    host_.io_line = c.text(1);
}
void L::IsFirstLine(ScriptCall& c) {
    c.result_boolean(services_.engine().state().first_line);
}
void L::IsLastLine(ScriptCall& c) {
    c.result_boolean(services_.engine().state().last_line_reached);
}

// --- editor ---------------------------------------------------------------------------------

void L::GetLine(ScriptCall& c) {
    EditorText& e = services_.editor();
    // A large program's lines beyond its index so far are there, only not counted yet.
    if (c.integer(1) > e.line_count()) services_.wait_for_whole_program();
    // The count is read afresh after the wait, so a line that is still beyond the end is really
    // missing and throws.
    c.result_text(e.line(checked_line(e, c.integer(1))));
}

// The permission check comes first: when editing is refused, the call ends before the index or the
// text is looked at.
void L::SetLine(ScriptCall& c) {
    EditorText& e = editable_editor(__func__);
    e.replace_line(checked_line(e, c.integer(1)), c.text(2));
}

void L::InsertLine(ScriptCall& c) {
    EditorText& e = editable_editor(__func__);
    // The line goes in at the caret's line. An empty editor has no line for the caret to stand on,
    // so 1 is given.
    e.insert_line(e.line_count() == 0 ? 1 : e.caret().line, c.text(1));
}

void L::DeleteLine(ScriptCall& c) {
    EditorText& e = editable_editor(__func__);
    e.delete_line(checked_line(e, c.integer(1)));
}

void L::AddLine(ScriptCall& c) {
    editable_editor(__func__).append_lines({c.text(1)});
}

void L::CurrentLine(ScriptCall& c) {
    c.result_text(caret_line_text(services_.editor()));
}

void L::SetCurrentLine(ScriptCall& c) {
    EditorText& e = editable_editor(__func__);
    // The caret's line is checked as well, since an empty editor has no line to replace; the call
    // then throws.
    e.replace_line(checked_line(e, e.caret().line), c.text(1));
}

void L::CurrentLineNum(ScriptCall& c) {
    c.result_integer(services_.editor().caret().line);
}

void L::GotoLine(ScriptCall& c) {
    EditorText& e = services_.editor();
    // std::clamp needs a lower bound no greater than the upper one, which 1 and 0 would break.
    if (e.line_count() == 0) return;
    const long long n = std::clamp<long long>(c.integer(1), 1, e.line_count());
    e.set_caret({static_cast<int>(n), 0});
}

void L::LineCount(ScriptCall& c) {
    // Without the wait a large program would report just the lines indexed so far.
    services_.wait_for_whole_program();
    c.result_integer(services_.editor().line_count());
}

void L::SelectStart(ScriptCall& c) {
    EditorText& e = services_.editor();
    c.result_integer(e.position_of(e.selection_start()).line);
}

void L::SelectEnd(ScriptCall& c) {
    EditorText& e = services_.editor();
    c.result_integer(e.position_of(e.selection_start() + e.selection_length()).line);
}

// Selects from the start of the first line to the end of the last, without the line break behind
// it. Both numbers are clamped, so SelectLines(0, 999) in a program of 50 lines takes 1 to 50.
void L::SelectLines(ScriptCall& c) {
    EditorText& e = services_.editor();
    if (e.line_count() == 0) return;
    const int first = static_cast<int>(std::clamp<long long>(c.integer(1), 1, e.line_count()));
    const int last = static_cast<int>(std::clamp<long long>(c.integer(2), 1, e.line_count()));
    const int start = e.offset_of({first, 0});
    const std::string end_line = e.line(last);
    // Columns count UTF-16 units, not the UTF-8 bytes of the string: a line "é1" ends at column 2,
    // not 3.
    const int end = e.offset_of({last, utf16_length(end_line)});
    // With the lines given in reverse, say 5 and 2, end lies before start; the length becomes 0
    // and nothing is selected.
    e.select(start, std::max(0, end - start));
}

void L::SelectAll(ScriptCall&) {
    EditorText& e = services_.editor();
    const int n = e.line_count();
    e.select(0, n == 0 ? 0 : e.offset_of({n, utf16_length(e.line(n))}));
}

// The editor has no separate scrolled area to blank; the text stays, as it does there.
void L::ClearEditor(ScriptCall&) {}

// Loads first and names the file second, so a load that throws leaves the current file name as it
// was.
void L::load_into_editor(const std::string& path) {
    services_.editor().load_file(path);
    services_.set_current_file(path);
}

// The gate for routines that change the text by lines. An empty refusal means editing is allowed;
// otherwise the script gets an error headed by the routine's name, since callers pass __func__,
// for example "SetLine: " and the reason. Routines that merely read, select or move the caret take
// services_.editor() directly.
EditorText& L::editable_editor(const char* function) {
    const std::string refusal = services_.edit_refusal();
    if (!refusal.empty()) throw std::runtime_error(std::string(function) + ": " + refusal);
    return services_.editor();
}

void L::LoadFile(ScriptCall& c) {
    load_into_editor(c.text(1));
}

void L::AddFile(ScriptCall& c) {
    // The gate is passed before the file is read, as the object expression is evaluated ahead of
    // the arguments; a refused edit thus costs no reading.
    editable_editor(__func__).append_lines(read_lines(c.text(1)));
}

void L::TriggerAutoSave(ScriptCall& c) {
    services_.set_current_file(c.text(1));
}

// --- NC words -------------------------------------------------------------------------------

void L::GetValue(ScriptCall& c) {
    // The NC word routines mostly come in pairs. A plain form that reads takes the caret's line, a
    // plain form that changes text works on the selected lines behind the edit gate, and the _S
    // form takes the line as an argument and returns its result without touching the editor. Both
    // forms call one shared function, so a change to its rules reaches both.
    c.result_number(get_value_s(c.text(1), caret_line_text(services_.editor())));
}
void L::GetValue_S(ScriptCall& c) {
    c.result_number(get_value_s(c.text(1), c.text(2)));
}
void L::HasAddress(ScriptCall& c) {
    c.result_boolean(has_address_s(c.text(1), caret_line_text(services_.editor())));
}
void L::HasAddress_S(ScriptCall& c) {
    c.result_boolean(has_address_s(c.text(1), c.text(2)));
}
void L::GetComment(ScriptCall& c) {
    c.result_text(get_comment_s(caret_line_text(services_.editor())));
}
void L::GetComment_S(ScriptCall& c) {
    c.result_text(get_comment_s(c.text(1)));
}
void L::StripComment(ScriptCall&) {
    apply_to_selected_lines(editable_editor(__func__),
                            [](const std::string& l) { return strip_comment_s(l); });
}
void L::StripComment_S(ScriptCall& c) {
    c.result_text(strip_comment_s(c.text(1)));
}
void L::StripSpaces(ScriptCall&) {
    apply_to_selected_lines(editable_editor(__func__),
                            [](const std::string& l) { return strip_spaces_s(l); });
}
void L::StripSpaces_S(ScriptCall& c) {
    c.result_text(strip_spaces_s(c.text(1)));
}
void L::AddSpaces(ScriptCall&) {
    apply_to_selected_lines(editable_editor(__func__),
                            [](const std::string& l) { return add_spaces_s(l); });
}
void L::AddSpaces_S(ScriptCall& c) {
    c.result_text(add_spaces_s(c.text(1)));
}
void L::Front(ScriptCall& c) {
    // The text is converted before the gate and the loop, so a bad argument ends the call with no
    // line changed.
    const std::string f = c.text(1);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return front_s(f, l); });
}
void L::Front_S(ScriptCall& c) {
    c.result_text(front_s(c.text(1), c.text(2)));
}
void L::Rear(ScriptCall& c) {
    const std::string r = c.text(1);
    apply_to_selected_lines(editable_editor(__func__), [&](const std::string& l) { return rear_s(r, l); });
}
void L::Rear_S(ScriptCall& c) {
    c.result_text(rear_s(c.text(1), c.text(2)));
}
void L::Remove(ScriptCall& c) {
    const std::string a = c.text(1);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return remove_s(a, l); });
}
void L::Remove_S(ScriptCall& c) {
    c.result_text(remove_s(c.text(1), c.text(2)));
}
void L::ReplaceValue(ScriptCall& c) {
    const std::string a = c.text(1);
    const double v = c.number(2);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return replace_value_s(a, v, l); });
    // Hands back empty text; without this the wrapper would give the script an empty value
    // instead.
    c.result_text("");
}
void L::ReplaceValue_S(ScriptCall& c) {
    c.result_text(replace_value_s(c.text(1), c.number(2), c.text(3)));
}
void L::ChangeV(ScriptCall& c) {
    const std::string a = c.text(1);
    const double old_value = c.number(2);
    const double new_value = c.number(3);
    const int format = static_cast<int>(c.integer(4));
    apply_to_selected_lines(editable_editor(__func__), [&](const std::string& l) {
        return change_v_s(a, old_value, new_value, format, l);
    });
}
void L::ChangeV_S(ScriptCall& c) {
    c.result_text(
        change_v_s(c.text(1), c.number(2), c.number(3), static_cast<int>(c.integer(4)), c.text(5)));
}
void L::Offset(ScriptCall& c) {
    const std::string a = c.text(1);
    const double v = c.number(2);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return offset_s(a, v, l); });
}
void L::Offset_S(ScriptCall& c) {
    c.result_text(offset_s(c.text(1), c.number(2), c.text(3)));
}
void L::Scale(ScriptCall& c) {
    const std::string a = c.text(1);
    const double v = c.number(2);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return scale_s(a, v, l); });
}
void L::Scale_S(ScriptCall& c) {
    c.result_text(scale_s(c.text(1), c.number(2), c.text(3)));
}
void L::Rotate(ScriptCall& c) {
    const double angle = c.number(1);
    apply_to_selected_lines(editable_editor(__func__),
                            [&](const std::string& l) { return rotate_s(angle, l); });
}
void L::Rotate_S(ScriptCall& c) {
    c.result_text(rotate_s(c.number(1), c.text(2)));
}
void L::FormatNumber(ScriptCall& c) {
    c.result_text(format_number(c.number(1)));
}

// --- serial output and sending ----------------------------------------------------------------

void L::Punch(ScriptCall&) {
    services_.engine().punch_from_script();
}

// Goes straight to the serial link, past the transfer engine that Punch() and SendFile() use.
void L::Output(ScriptCall& c) {
    services_.serial_link().write_unicode_string(c.text(1));
}
void L::SendXon(ScriptCall&) {
    // 17 is the ASCII control character DC1, known as XON: the go-ahead in software flow control.
    services_.serial_link().write_char(17);
}
void L::SendXoff(ScriptCall&) {
    // 19 is DC3, known as XOFF, which asks the other side to pause.
    services_.serial_link().write_char(19);
}

void L::SendFile(ScriptCall& c) {
    const std::string name = c.text(1);
    // A missing name is answered with False alone: no message is shown and no cancel is requested.
    if (name.empty()) {
        c.result_boolean(false);
        return;
    }
    std::vector<std::string> lines;
    try {
        // The file is read completely before the first line goes out, so one that cannot be read
        // sends nothing.
        lines = read_lines(name);
    } catch (const FileError&) {
        services_.show_plain_message("Cant Open file:\r\n" + name);
        services_.engine().request_cancel();
        c.result_boolean(false);
        return;
    }
    // The file's lines go as they are: the output filter is for the program's.
    for (const std::string& line : lines)
        services_.engine().punch_line_now(utf8_to_ansi(line), false);
    c.result_boolean(true);
}

void L::FinishedSending(ScriptCall&) {
    services_.engine().finish_send_from_script();
}

void L::DNCSetting(ScriptCall& c) {
    const long long item = c.integer(1);
    const long long value = c.integer(2);
    // Value is a switch, so anything but 0 and 1 is ignored, as is an item other than 1 or 2.
    // DNCSetting(1, 1) turns the stripping of blank lines on, DNCSetting(1, 0) turns it off.
    if (value != 0 && value != 1) return;
    if (item == 1) services_.settings().set_strip_blank_lines(value == 1);
    if (item == 2) services_.engine().set_select_start_once(value == 1);
}

void L::AddMultiFile(ScriptCall& c) {
    // The list comes into being with its first file; PunchMulti() tells a list that does not exist
    // from one that is empty.
    if (!multi_files_) multi_files_.emplace();
    multi_files_->push_back(c.text(1));
}

void L::AddBatchFile(ScriptCall& c) {
    const std::string name = c.text(1);
    std::error_code ec;
    // The error_code form reports a failed look-up as not found instead of throwing; either way
    // the list stays as it was.
    if (!std::filesystem::exists(name, ec)) return;
    // Read before the list is created, so a failed read leaves no empty list behind.
    const std::vector<std::string> names = read_lines(name);
    if (!multi_files_) multi_files_.emplace();
    multi_files_->insert(multi_files_->end(), names.begin(), names.end());
}

void L::PunchMulti(ScriptCall&) {
    if (!multi_files_) return;
    // A list can exist with nothing in it, if a batch file gave no names; it is dropped and
    // nothing is sent.
    if (multi_files_->empty()) {
        multi_files_.reset();
        return;
    }
    // The setting and the program have to be in place before send() is called. The file added last
    // is the one loaded.
    services_.settings().set_wait_for_signal(true);
    load_into_editor(multi_files_->back());
    services_.engine().send();
}

// Shared by rows such as Print and PunchLeader: the name and its parameters stay known to the
// engine, and the call has no effect.
void L::DoNothing(ScriptCall&) {}

// --- script text file -----------------------------------------------------------------------

void L::CreateFile(ScriptCall& c) {
    // One stream serves both CreateFile() and OpenFile(), so a file still open is closed first.
    if (file_.is_open()) file_.close();
    const std::string name = c.text(1);
    // Truncation empties an existing file of that name. Binary mode keeps the CR LF of
    // WriteToFile() as written.
    file_.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file_.is_open()) throw file_error("Cannot create file", name, errno);
    file_for_writing_ = true;
}

void L::OpenFile(ScriptCall& c) {
    if (file_.is_open()) file_.close();
    const std::string name = c.text(1);
    file_.open(name, std::ios::in | std::ios::binary);
    if (!file_.is_open()) throw file_error("Cannot open file", name, errno);
    file_for_writing_ = false;
}

void L::WriteToFile(ScriptCall& c) {
    if (!file_.is_open() || !file_for_writing_) throw FileError("File not open for output");
    file_ << utf8_to_ansi(c.text(1)) << "\r\n";
    // Pushes the line out now, so that a full disk shows up in the check below and not at some
    // later write.
    file_.flush();
    if (!file_) throw FileError("Cannot write to the script file");
}

void L::CloseFile(ScriptCall&) {
    if (file_.is_open()) file_.close();
}

void L::ExecuteFile(ScriptCall& c) {
    services_.shell_open(c.text(1), c.text(2));
}

// --- spreadsheet ------------------------------------------------------------------------------

bool L::connect_excel() {
    // No spreadsheet application can be reached by automation outside Windows.
    services_.show_status("Cannot Find Excel");
    return false;
}

void L::ExcelAdd(ScriptCall& c) {
    // The arguments must still convert.
    (void)c.integer(1);
    (void)c.integer(2);
    (void)c.text(3);
    connect_excel();
}

void L::ExcelGet(ScriptCall& c) {
    (void)c.integer(1);
    (void)c.integer(2);
    connect_excel();
    // Empty text stands for the cell, so the script can go on with a string.
    c.result_text("");
}

void L::ExcelColor(ScriptCall& c) {
    (void)c.integer(1);
    (void)c.integer(2);
    (void)c.integer(3);
    connect_excel();
}

void L::release_excel(ScriptCall&) {}

// --- file lists -------------------------------------------------------------------------------

void L::FileNameFromList(ScriptCall& c) {
    c.result_text(services_.file_name_from_list());
}
void L::GetSelectedFileCount(ScriptCall& c) {
    c.result_integer(0);
}
void L::GetSelectedFilename(ScriptCall& c) {
    c.result_text("");
}
void L::ListFileCount(ScriptCall& c) {
    c.result_integer(0);
}
// True fits the count of 0 from ListFileCount(): a script that walks the list until the last file
// stops at once.
void L::IsLastListFile(ScriptCall& c) {
    c.result_boolean(true);
}
void L::SetListFolder(ScriptCall& c) {
    c.result_boolean(false);
}

}  // namespace perfora
