/*
 * Runs one command of the headless front end and turns its outcome into an exit code. run_cli
 * takes the options that stand before the command, finds the command by name in the commands()
 * table and packs the remaining arguments and the two output streams into an Invocation. The
 * handler parses those arguments itself, then works on a format store without a port or hands
 * filled-in options to a command function declared elsewhere. Handlers report trouble by throwing:
 * UsageError for a wrong command line, another std::exception for work that failed, and run_cli
 * catches both.
 */
#include "cli/server_command.h"
#include "cli/cli_app.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "config/control_presets.h"
#include "config/ini_file.h"
#include "config/machine_format.h"
#include "config/machine_format_store.h"
#include "config/product_info.h"
#include "config/settings_model.h"
#include "cli/describe_command.h"
#include "cli/diff_command.h"
#include "cli/headless_format_host.h"
#include "cli/restart_plan_command.h"
#include "cli/journal_command.h"
#include "cli/transfer_commands.h"
#include "config/expression_evaluator.h"
#include "serial/port_address.h"
#include "serial/port_mapping.h"
#include "product_version.h"
#include "text/text_util.h"

namespace perfora {
namespace {

// Raised for a command line that cannot be run; reported in one line with exit code 2.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a handler gets: the arguments after the command's name, with help requests and the first
// "--" already taken out. The streams are references, so a copy writes to the same place and the
// caller's streams must outlive it.
struct Invocation {
    std::string data_dir;           // --data-dir, empty when not given
    std::vector<std::string> args;  // the command's own arguments
    std::ostream& out;
    std::ostream& err;
};

// One row of the command table. The name is compared whole, while usage and summary serve both the
// full help and the help of the single command, so a changed option has to be changed in these
// texts too. What run returns becomes the result of run_cli.
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    std::function<int(Invocation&)> run;
};

// The folder from --data-dir goes in as an override on the process's own environment, and the
// resolver makes the choice. An empty data_dir leaves the environment as it was, so "--data-dir="
// with nothing after it counts as not given.
std::string user_data_folder(const Invocation& inv) {
    ProductEnvironment env = ProductEnvironment::from_process();
    if (!inv.data_dir.empty()) env.data_dir_override = inv.data_dir;
    return resolve_user_data_folder(env);
}

// For commands with a fixed number of arguments and no options. The first surplus argument is the
// one named: with count 1 and the arguments A B, args[1] gives "unexpected argument: B". With
// count 0 nothing can be missing, so what may be empty.
void expect_arguments(const Invocation& inv, std::size_t count, const char* what) {
    if (inv.args.size() < count) throw UsageError(std::string{"missing argument: "} + what);
    if (inv.args.size() > count) throw UsageError("unexpected argument: " + inv.args[count]);
}

// The format store on the command's dnc.ini, with no port and no browser behind it.
struct HeadlessStore {
    // The file name is appended to the folder without a separator, so the folder has to end in
    // one.
    explicit HeadlessStore(const Invocation& inv)
        : folder(user_data_folder(inv)),
          ini(folder + "dnc.ini"),
          store(ini, folder, settings, live, host) {}
    // Members are built in the order they are declared here, whatever the initializer list says.
    // The folder must come before ini, whose path is made from it, and the store must stay last
    // because its constructor is handed all the others.
    std::string folder;
    IniFile ini;
    SettingsModel settings;
    LiveSettings live;
    HeadlessFormatHost host;
    MachineFormatStore store;
};

// The store is asked to list the formats first, and the names are then read back from the settings
// object it was built with.
int run_formats(Invocation& inv) {
    expect_arguments(inv, 0, "");
    HeadlessStore formats(inv);
    formats.store.list_machine_formats();
    for (const auto& name : formats.settings.machine_list())
        inv.out << name << '\n';
    return kExitOk;
}

// The name goes into the drop-down before the format is loaded. The printed values are gathered
// from the settings and the live settings together, so both must belong to the store that did the
// load.
int run_show_format(Invocation& inv) {
    expect_arguments(inv, 1, "NAME");
    HeadlessStore formats(inv);
    formats.store.set_machine_dropdown(inv.args[0]);
    formats.store.load_machine_format(inv.args[0]);
    for (const auto& [key, value] : loaded_format_values(formats.settings, formats.live)) {
        inv.out << key << '=' << value << '\n';
    }
    return kExitOk;
}

// The presets file is looked for from the program's path in the plain process environment, so
// --data-dir has no influence on which presets are found.
std::vector<ControlPreset> installed_presets() {
    return read_control_presets(
        find_control_presets_file(ProductEnvironment::from_process().program_path));
}

// The result refers to an entry found in the given list, so a caller keeps that vector in a local
// variable for as long as it uses the preset. An unknown name is a failure of the command, not a
// usage error, and so gets the other exit code.
const ControlPreset& preset_named(const std::vector<ControlPreset>& presets,
                                  const std::string& name) {
    const ControlPreset* preset = find_control_preset(presets, name);
    if (!preset) {
        // An empty list gets its own message: pointing to the list of presets would not help when
        // there is nothing to list.
        throw std::runtime_error(
            presets.empty() ? "no presets found: control-presets.ini is not installed"
                            : "no preset " + name + " ('perfora-cli presets' lists them)");
    }
    return *preset;
}

int run_presets(Invocation& inv) {
    // Tested before the presets are read, so a surplus argument is reported as such even when
    // there is no presets file.
    if (inv.args.size() > 1) throw UsageError("unexpected argument: " + inv.args[1]);
    const std::vector<ControlPreset> presets = installed_presets();
    if (!inv.args.empty()) {
        for (const std::string& line : describe_control_preset(preset_named(presets, inv.args[0])))
            inv.out << line << '\n';
        return kExitOk;
    }
    // Only the plain listing needs this test, since with a name preset_named has already reported
    // the empty list.
    if (presets.empty()) throw std::runtime_error("no presets found: control-presets.ini is not installed");
    for (const ControlPreset& p : presets)
        inv.out << p.id << "  " << p.name << "  [" << p.grade << "]  " << p.line_summary() << '\n';
    // The reminder goes to the same stream as the list, so a script that reads the output finds
    // one last line that is not a preset.
    inv.out << kCheckAgainstTheMachine << '\n';
    return kExitOk;
}

// Works in three stages: read the arguments, check all that can be checked without opening
// dnc.ini, then create the format. A mistake in the arguments therefore ends the command before
// the configuration is touched.
int run_new_format(Invocation& inv) {
    std::string name, preset_name, port, folder;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        // Moves i on to the value, and the loop's own step then passes it. With --port 3 M1, i
        // goes from 0 to 1 inside the call and the loop continues at 2 with M1. The value is taken
        // as it stands, even when it starts with a dash.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= inv.args.size()) throw UsageError(arg + " needs a value");
            return inv.args[++i];
        };
        if (arg == "--preset") {
            preset_name = value();
        } else if (arg == "--port") {
            port = value();
        } else if (arg == "--dir") {
            folder = value();
        } else if (arg.starts_with("-") && arg.size() > 1) {
            // A lone "-" does not come here, because the test asks for more than one character; it
            // is taken as the name.
            throw UsageError("unknown option: " + arg);
        } else if (name.empty()) {
            name = arg;
        } else {
            throw UsageError("unexpected argument: " + arg);
        }
    }
    // Trimmed for this test only, so a name made of blanks counts as missing. The name itself is
    // passed on as typed.
    if (trim_blanks(name).empty()) throw UsageError("missing argument: NAME");
    if (preset_name.empty()) throw UsageError("new-format needs --preset P");
    if (port.empty()) throw UsageError("new-format needs --port N (a number, a device or an address)");
    int number = 0;
    // Text that reads as an integer is a port number, and anything else is taken as a device or an
    // address. So "3" gives port 3, "256" is refused for its range and is not tried as an address,
    // and "/dev/ttyUSB0" goes on to the address check.
    const bool numbered = parse_ini_integer(port, number);
    if (numbered && (number < 1 || number > 255)) throw UsageError("--port: a number from 1 to 255");
    if (!numbered && !parse_port_address(port).usable())
        throw UsageError("--port: " + parse_port_address(port).error);

    const std::vector<ControlPreset> presets = installed_presets();
    const ControlPreset& preset = preset_named(presets, preset_name);
    HeadlessStore formats(inv);
    formats.store.list_machine_formats();
    // A taken name is refused before the transaction begins, so no port number is given out for
    // it.
    if (formats.store.has_format(name)) throw std::runtime_error("a format " + name + " exists already");
    // Covers both the port mapping and the new format. When the format cannot be made, the
    // exception leaves before commit is reached, so the mapping is not committed without a format
    // that uses it.
    IniTransaction create(formats.ini);
    // For a device or an address, number holds nothing useful until here; from now on both kinds
    // of port are handled as a number.
    if (!numbered) number = map_port_address(formats.ini, port);
    if (!formats.store.new_format_from_preset(name, preset, number, folder))
        throw std::runtime_error("cannot make a format called " + name);
    create.commit();
    for (const std::string& line : describe_control_preset(preset))
        inv.out << line << '\n';
    // Printed after the commit. The device path is looked up in the same ini, which by now holds
    // the mapping of an address given with --port.
    inv.out << "Made " << trim_blanks(name) << ": Comm " << number << " ("
            << port_device_path(number, formats.ini) << ")\n";
    return kExitOk;
}

// The transfer commands' options: --format NAME, --start-line N, -o FILE, --timeout S,
// --port ADDRESS, and positional arguments.
TransferOptions transfer_options(const Invocation& inv, std::size_t positionals,
                                 const char* positional_name, bool allow_start_line,
                                 bool allow_output, bool allow_timeout, bool allow_port = false,
                                 bool allow_resume = false, bool allow_overwrite = false) {
    // One parser serves several commands, and the flags say which options each of them has. An
    // option that is not allowed fails its own test and falls through to the unknown-option
    // branch: dry-run with --timeout 5 ends in "unknown option: --timeout". A new option therefore
    // needs its flag in the test, or every command here would accept it.
    TransferOptions options;
    options.environment = ProductEnvironment::from_process();
    if (!inv.data_dir.empty()) options.environment.data_dir_override = inv.data_dir;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        // arg was bound to the option before i moves, so the message names the option and not its
        // value.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= inv.args.size()) throw UsageError(arg + " needs a value");
            return inv.args[++i];
        };
        if (arg == "--format") {
            options.format = value();
        } else if (arg == "--start-line" && allow_start_line) {
            // The value must be read before the range is tested. Zero is refused because further
            // down a start line above 0 is what shows that the option was given.
            if (!parse_ini_integer(value(), options.start_line) || options.start_line < 1) {
                throw UsageError("--start-line needs a line number from 1");
            }
        } else if (arg == "--resume" && allow_resume) {
            options.resume = true;
        } else if (arg == "--resume-at" && allow_resume) {
            if (!parse_ini_integer(value(), options.resume_at) || options.resume_at < 1) {
                throw UsageError("--resume-at needs a line number from 1");
            }
        } else if (arg == "-o" && allow_output) {
            options.output = value();
        } else if (arg == "--overwrite" && allow_overwrite) {
            options.overwrite = true;
        } else if (arg == "--timeout" && allow_timeout) {
            const std::string& text = value();
            char* end = nullptr;
            // strtod leaves end at the first character it cannot use: "2.5" is read to its end,
            // while "10s" stops at the s and is refused. The test is written as !(x > 0) because
            // every ordered comparison with NaN is false, so x <= 0 would let NaN through. Zero
            // and negative numbers fail it too.
            options.timeout_s = std::strtod(text.c_str(), &end);
            // Not a number, nothing, "nan" and "inf" are no time limit anyone meant.
            if (end == text.c_str() || *end != '\0' || !(options.timeout_s > 0) ||
                !std::isfinite(options.timeout_s)) {
                throw UsageError("--timeout needs a number of seconds");
            }
        } else if (arg == "--port" && allow_port) {
            options.port = value();
            // Said wrong, an address is refused here, before anything is opened or sent.
            const PortAddress address = parse_port_address(options.port);
            // An empty value gets a message of its own, ahead of whatever the address parser has
            // to say about it.
            if (options.port.empty()) throw UsageError("--port needs a device or an address");
            if (!address.usable()) throw UsageError("--port: " + address.error);
        } else if (arg.starts_with("-") && arg.size() > 1) {
            throw UsageError("unknown option: " + arg);
        } else {
            rest.push_back(arg);
        }
    }
    // Counted after the whole line has been read, so options may stand before or after the file.
    // For a command with no positional arguments this test cannot fail, and the file is left unset
    // below.
    if (rest.size() < positionals)
        throw UsageError(std::string{"missing argument: "} + positional_name);
    if (rest.size() > positionals) throw UsageError("unexpected argument: " + rest[positionals]);
    if (positionals > 0) options.file = rest[0];
    // Both line numbers are refused below 1 when they are read, so above 0 means the option was on
    // the command line.
    if (options.resume && options.start_line > 0) {
        throw UsageError("--resume and --start-line name two start lines: give one");
    }
    // --resume together with --start-line was refused just above, so only one of them can be set
    // here and the message names the right one.
    if (options.resume_at > 0 && (options.resume || options.start_line > 0)) {
        throw UsageError(std::string{"--resume-at and "} +
                         (options.resume ? "--resume" : "--start-line") +
                         " name two start lines: give one");
    }
    return options;
}

// The flags go by position: start line, output, timeout, port, resume, overwrite. A send has a
// start line, a timeout, a port and the resume options, but no output file.
int run_send(Invocation& inv) {
    return run_send_command(transfer_options(inv, 1, "FILE", true, false, true, true, true),
                            inv.out, inv.err);
}

// The false before the last flag turns off the resume options; it has to be written out because
// overwrite comes after it.
int run_receive(Invocation& inv) {
    return run_receive_command(transfer_options(inv, 0, "", false, true, true, true, false, true), inv.out,
                               inv.err);
}

// Port, resume and overwrite keep their default of false, so a --port meant for a real send is
// refused here.
int run_dry_run(Invocation& inv) {
    return run_dry_run_command(transfer_options(inv, 1, "FILE", true, true, false), inv.out,
                               inv.err);
}

// Rewrites the arguments and gives them to the shared parser: --editor P F becomes -o P F, and P
// arrives in options.output. The streams of the copy are those of the original.
int run_run_script(Invocation& inv) {
    // --editor PROGRAM reuses the output slot of the options.
    Invocation rewritten = inv;
    rewritten.args.clear();
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        if (inv.args[i] == "--editor") {
            // Tested here so that the message speaks of --editor; the shared parser would complain
            // about an -o the user never typed.
            if (i + 1 >= inv.args.size()) throw UsageError("--editor needs a value");
            rewritten.args.push_back("-o");
            rewritten.args.push_back(inv.args[++i]);
        } else if (inv.args[i] == "-o") {
            // The shared parser would accept -o, which is not an option of this command.
            throw UsageError("unknown option: -o");
        } else {
            rewritten.args.push_back(inv.args[i]);
        }
    }
    return run_script_command(transfer_options(rewritten, 1, "FILE", false, true, false), inv.out,
                              inv.err);
}

int run_describe(Invocation& inv) {
    expect_arguments(inv, 1, "FILE");
    return run_describe_command(inv.args[0], inv.out, inv.err);
}

// Collects the file, the line and the overrides first, and opens dnc.ini only when the arguments
// are complete.
int run_restart_plan(Invocation& inv) {
    std::string file;
    std::string format;
    std::optional<MachineType> machine;
    int line = 0;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        const bool has_value = i + 1 < inv.args.size();
        if (arg == "--line") {
            // has_value has to be tested first, since args[i + 1] lies past the end when --line is
            // the last argument. i moves on only after the value has been accepted.
            if (!has_value || !parse_ini_integer(inv.args[i + 1], line) || line < 1)
                throw UsageError("--line needs a line number from 1");
            ++i;
        } else if (arg == "--format") {
            if (!has_value) throw UsageError("--format needs a machine format's name");
            format = inv.args[++i];
        } else if (arg == "--machine") {
            // The assignment is meant: the parse result is stored in machine, and the condition
            // asks whether it holds a value, not which type it is.
            if (!has_value || !(machine = parse_machine_type(inv.args[i + 1])))
                throw UsageError("--machine needs Mill, \"Lathe A\", \"Lathe B\" or \"Lathe C\"");
            ++i;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            throw UsageError("unknown option: " + arg);
        } else if (file.empty()) {
            file = arg;
        } else {
            throw UsageError("unexpected argument: " + arg);
        }
    }
    if (file.empty()) throw UsageError("missing argument: FILE");
    // line is still 0 when --line was not given, and a given value below 1 has been refused
    // already, so this catches the missing option.
    if (line < 1) throw UsageError("--line needs a line number from 1");
    const IniFile ini(user_data_folder(inv) + "dnc.ini");
    // Without --format the format used last is taken from the ini, and the default name when none
    // is recorded there.
    if (format.empty()) format = ini.read_string(kTapehouseSection, "LastMachine", kDefaultFormatName);
    RestartSettings settings = read_restart_settings(ini, format);
    // Applied after the format's settings are read, so --machine wins over the format's own type.
    // Without it the type that was read stays.
    if (machine) settings.machine = machine;
    return run_restart_plan_command(file, line, settings, inv.out, inv.err);
}

int run_journal(Invocation& inv) {
    JournalOptions options;
    options.folder = user_data_folder(inv);
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= inv.args.size()) throw UsageError(arg + " needs a value");
            return inv.args[++i];
        };
        if (arg == "--format") {
            options.format = value();
        } else if (arg == "--since") {
            options.since = value();
            // The key is computed only to test the date here; the options carry the text as it was
            // typed.
            if (!journal_since_key(options.since)) {
                throw UsageError("--since needs a date: YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS]");
            }
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg.starts_with("-")) {
            // This command takes no positional arguments, so a lone "-" is reported as an unknown
            // option as well.
            throw UsageError("unknown option: " + arg);
        } else {
            throw UsageError("unexpected argument: " + arg);
        }
    }
    return run_journal_command(options, inv.out);
}

int run_diff(Invocation& inv) {
    DiffCommandOptions options;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        if (arg == "--ignore-trailing-space") {
            options.compare.ignore_trailing_space = true;
        } else if (arg == "-U" || arg == "--context") {
            int lines = -1;
            if (i + 1 >= inv.args.size() || !parse_ini_integer(inv.args[i + 1], lines) ||
                lines < 0)
                throw UsageError(arg + " needs a number of lines from 0");
            // Negative numbers must be refused before this cast, as -1 would turn into the largest
            // size_t. Zero is allowed and asks for changes without lines around them.
            options.context = static_cast<std::size_t>(lines);
            ++i;
        } else if (arg.starts_with("-") && arg.size() > 1) {
            throw UsageError("unknown option: " + arg);
        } else {
            files.push_back(arg);
        }
    }
    // The count tells which file is missing: none given means OLD, one given means NEW.
    if (files.size() < 2) throw UsageError(files.empty() ? "missing argument: OLD" : "missing argument: NEW");
    if (files.size() > 2) throw UsageError("unexpected argument: " + files[2]);
    options.old_path = files[0];
    options.new_path = files[1];
    return run_diff_command(options, inv.out, inv.err);
}

int run_revisions(Invocation& inv) {
    expect_arguments(inv, 1, "FILE");
    return run_revisions_command(inv.args[0], inv.out, inv.err);
}

// A syntax or math error is still a successful run: the status is printed after the value and the
// exit code stays kExitOk, so a script has to read the second field. Arguments are not searched
// for options, so an expression may start with a minus sign.
int run_eval(Invocation& inv) {
    if (inv.args.empty()) throw UsageError("missing argument: EXPR");
    // Spaces carry no meaning in an expression, so words given separately are joined.
    std::string text;
    for (const auto& word : inv.args)
        text += (text.empty() ? "" : " ") + word;
    const ExpressionResult result = evaluate_expression(text);
    char value[64];
    // Negative zero compares equal to 0 and is replaced, so it prints as "0" and not "-0". Fifteen
    // significant digits hide the rounding of binary fractions: 0.1 + 0.2 prints as 0.3. The
    // longest finite result, such as -1.23456789012345e-308, has 22 characters and fits the
    // buffer.
    std::snprintf(value, sizeof value, "%.15g", result.value == 0 ? 0.0 : result.value);
    inv.out << value << ' ' << result.status << '\n';
    return kExitOk;
}

// Built on the first call and kept until the program ends, so pointers and references to its rows
// stay valid. The order of the rows is the order of the help text. Names must differ, because the
// lookup does not stop at the first match and a later row would win. The server command gets its
// arguments unparsed and reads its own options.
const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"formats", "formats", "List the machine format names of dnc.ini, in file order.",
         run_formats},
        {"show-format", "show-format NAME",
         "Show the format NAME as a load leaves it: one Key=Value line per key.", run_show_format},
        {"send",
         "send [--format NAME] [--port ADDRESS] [--start-line N] [--resume] [--resume-at N] "
         "[--timeout S] FILE",
         "Send FILE to the machine as the Send button does, with the format's settings "
         "(default: the format used last); a Mazatrol format sends it block by block as the "
         "control asks. --start-line beyond the last line sends only the after-file string. "
         "Status and progress on stderr; exit 0 on \"Finished Sending\", 1 otherwise. Ctrl-C "
         "and the end of --timeout act as Reset, in any state, and end the command; a second "
         "Ctrl-C ends it at once. --port opens ADDRESS instead of what the format's port "
         "number maps to: a device path, rfc2217://HOST:PORT or tcp://HOST:PORT (a serial "
         "device server). --resume sends from the stop line that a send of FILE on the format "
         "left when it did not finish (the line that was cut, again whole); exit 1 when none "
         "is kept. --resume-at N sends from line N instead, when N is the cut line or one of "
         "the lines sent whole before it that the stop line lists (the block the control "
         "shows); exit 1, sending nothing, for any other line.",
         run_send},
        {"receive",
         "receive [--format NAME] [--port ADDRESS] [-o FILE|-] [--overwrite] [--timeout S]",
         "Receive a program as the Receive button does and write its lines (CR LF) to FILE, "
         "or to stdout with -o -, when the receive ends. Without -o it is saved in the "
         "format's default folder under the program's own name (O1234, PART1.MPF ...) with "
         "the format's default extension, never over an existing file unless --overwrite. A "
         "receive cut short also leaves a copy in received/ of the data folder. A Mazatrol "
         "format stores the blocks in FILE as they come (-o needed). Exit 0 on \"Finished "
         "Receiving\". --port as for send.",
         run_receive},
        {"dry-run", "dry-run [--format NAME] [--start-line N] [-o OUT] FILE",
         "Write the exact bytes a send of FILE would put on the wire to OUT or stdout, "
         "through a capture port instead of a device.",
         run_dry_run},
        {"run-script", "run-script [--format NAME] [--editor PROGRAM] FILE",
         "Run one script with the host library against an editor holding PROGRAM (or "
         "nothing) and print the editor text afterwards.",
         run_run_script},
        {"describe", "describe FILE",
         "Describe a Mazatrol file as a double tap shows it: the control, then each program's "
         "work number, block count and description. Exit 1 for a file that is not one.",
         run_describe},
        {"restart-plan", "restart-plan FILE --line N [--format NAME] [--machine TYPE]",
         "Print the set-up block that a restart of FILE at line N sends before that line: the "
         "program's tape start, number and leading comments, then the modal state rebuilt from "
         "the lines before N, the format's RestartRetract and the approach. The rules are the "
         "format's MachineType (default: the format used last; --machine overrides it). Exit 1, "
         "with the reason, for a line that cannot be restarted.",
         run_restart_plan},
        {"journal", "journal [--format NAME] [--since DATE] [--json]",
         "List the transfer journal, oldest first: every send, receive and Mazatrol exchange "
         "with its time, format, file, lines, bytes, duration and result. --format keeps one "
         "format's records, --since those started from DATE (YYYY-MM-DD or "
         "YYYY-MM-DDTHH:MM[:SS], UTC); --json prints the stored JSON lines, one record a line, "
         "with the file's and the wire's SHA-256.",
         run_journal},
        {"presets", "presets [NAME]",
         "List the machine-control presets: id, control, grade (solid, partial or guess) and "
         "line settings. With NAME (an id or a control's name), the whole preset: its grade, "
         "the codes, the control's parameters that must match, its quirks and its sources. A "
         "preset is a starting point: check it against the machine.",
         run_presets},
        {"new-format", "new-format NAME --preset P --port N [--dir FOLDER]",
         "Make the machine format NAME from the preset P with the port N: a port number, or a "
         "device (/dev/ttyUSB0, /dev/serial/by-id/...) or a device server's address, which "
         "gets a port number of its own; FOLDER is its programs folder. Prints the preset "
         "with its grade and sources. Exit 1 when P is unknown or NAME is taken.",
         run_new_format},
        {"diff", "diff [--ignore-trailing-space] [-U N] OLD NEW",
         "Print what changed from OLD to NEW, line by line, as a unified diff (diff -u, which "
         "patch reads): \"---\" and \"+++\" headers, then \"@@ -a,b +c,d @@\" hunks with N lines "
         "around each change (default 3). Lines compare byte for byte, line ends too; "
         "--ignore-trailing-space takes lines that differ only in blanks and tabs at their "
         "end or in CR LF against LF as the same. Exit 0 when the files are the same, 1 when "
         "they differ, 2 on an error such as a missing file.",
         run_diff},
        {"revisions", "revisions FILE",
         "List FILE and the revisions kept beside it when it was replaced (NAME.rev2.EXT, "
         "NAME.rev3.EXT ...), oldest first: number, size in bytes, last change (UTC) and "
         "path. FILE may name any of them. Exit 1 when there is none.",
         run_revisions},
        {"server",
         "server [--socket PATH] [--json] status | queue LINE FILE | cancel LINE | pause LINE | "
         "resume LINE | reload",
         "Ask the DNC server (perfora-dnc) on its control socket ($PERFORA_DNC_SOCKET, else "
         "/run/perfora/control.sock). status: every line's state, program, line n of N, time "
         "left, held time, last result and queue. queue: FILE (inside one of the line's folders) "
         "goes when the control asks for it or at once, as the line is set. cancel ends the "
         "line's transfer as Reset does; pause holds a send where it stands and starts nothing "
         "new until resume; reload reads the configuration again. --json prints the server's "
         "answer as it came. Exit 0 when the server did it, 1 when it refused or did not answer.",
         [](Invocation& inv) { return run_server_command(inv.args, inv.out, inv.err); }},
        {"eval", "eval EXPR",
         "Evaluate an arithmetic expression; prints the value and the status "
         "(1 ok, 0 syntax error, 5 math error, 9 empty).",
         run_eval},
    };
    return table;
}

void print_help(std::ostream& out) {
    out << "Usage: perfora-cli [--data-dir DIR] COMMAND [ARGS]\n\n"
           "The headless front end of Perfora Mobile. dnc.ini is read from the user data\n"
           "folder: DIR when given, else $PERFORA_DATA_DIR, else the usual folder.\n\n"
           "Options:\n"
           "  --data-dir DIR  the user data folder for this command, created if missing\n"
           "  -h, --help      this text; 'perfora-cli COMMAND --help' for one command\n"
           "  --version       the program's version\n\n"
           "Commands:\n";
    // Walks the same table as the lookup, so a new row shows up in the help without a change here.
    for (const auto& command : commands()) {
        out << "  " << command.usage << "\n      " << command.summary << '\n';
    }
    out << "\nRun 'perfora-cli COMMAND --help' for one command.\n";
}

// Used both before and after the command's name, so the two places accept the same spellings.
bool is_help(const std::string& arg) {
    return arg == "--help" || arg == "-h";
}

}  // namespace

// Goes through the arguments in two passes. The first takes the global options and stops with i at
// the command's name; the second sorts what follows. Both passes and the command itself run inside
// the try block, so their exceptions end as one line on err and an exit code.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string data_dir;
    std::size_t i = 0;
    try {
        for (; i < args.size(); ++i) {
            if (is_help(args[i])) {
                print_help(out);
                return kExitOk;
            }
            if (args[i] == "--version") {
                out << "perfora-cli " << build::kFileVersion << '\n';
                return kExitOk;
            }
            if (args[i] == "--data-dir") {
                if (i + 1 >= args.size()) throw UsageError("--data-dir needs a folder");
                // When the option is repeated the last folder counts, in either spelling.
                data_dir = args[++i];
            } else if (args[i].starts_with("--data-dir=")) {
                data_dir = args[i].substr(std::string_view{"--data-dir="}.size());
            } else if (args[i].starts_with("--")) {
                // Only a double dash is refused here. An argument such as -x ends the loop and is
                // reported as an unknown command.
                throw UsageError("unknown option: " + args[i]);
            } else {
                break;
            }
        }
        if (i >= args.size()) throw UsageError("missing command (try --help)");
        const std::string& name = args[i];
        const Command* command = nullptr;
        for (const auto& candidate : commands()) {
            if (name == candidate.name) command = &candidate;
        }
        if (!command) throw UsageError("unknown command: " + name);

        Invocation inv{data_dir, {}, out, err};
        // Set by the first "--", which is itself dropped. From then on --help and -h, and a
        // further "--", reach the command as ordinary arguments.
        bool positional_only = false;
        for (std::size_t j = i + 1; j < args.size(); ++j) {
            if (!positional_only && args[j] == "--") {
                positional_only = true;
            } else if (!positional_only && is_help(args[j])) {
                // The help request is found before the command runs, wherever it stands: send FILE
                // --help prints the text and sends nothing.
                out << "Usage: perfora-cli [--data-dir DIR] " << command->usage << "\n"
                    << command->summary << '\n';
                return kExitOk;
            } else {
                inv.args.push_back(args[j]);
            }
        }
        return command->run(inv);
    } catch (const UsageError& e) {
        // This handler has to stay ahead of the one for std::exception. UsageError derives from
        // it, so in the other order a wrong command line would return the code for failed work.
        err << "perfora-cli: " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "perfora-cli: " << e.what() << '\n';
        return kExitFailure;
    }
}

}  // namespace perfora
