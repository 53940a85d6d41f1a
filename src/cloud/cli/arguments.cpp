/*
 * Turns the words after a server verb into that verb's options, with one parser for each verb.
 * Each parser walks its words once through a Reader and stops at the first error, whose sentence
 * is passed up by TRY. When an option is repeated, the last value wins. Rules that involve several
 * options are checked after the walk, because the words may come in any order. The token and
 * moderate parsers take their first word unconditionally, so they must be given at least one.
 */
#include "cloud/cli/arguments.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "base/files.h"
#include "base/semver.h"
#include "base/text.h"
#include "cloud/endpoints/moderation.h"

namespace cloud::cli {
namespace {

bool is_help(std::string_view arg) { return arg == "-h" || arg == "--help"; }

// Reads the arguments left to right; an option's value is the argument after it, whatever
// it looks like.
class Reader {
public:
    explicit Reader(Arguments args) : args_(args) {}
    bool done() const { return next_ >= args_.size(); }
    // Must not be called once done() is true, as nothing checks the index here. The reference
    // stays good after later calls, which lets a caller pass the option it took on to `value_of`.
    const std::string& take() { return args_[next_++]; }
    base::Result<std::string> value_of(std::string_view option) {
        if (done()) return base::fail(fmt::format("{} requires a value", option));
        return take();
    }

private:
    Arguments args_;
    std::size_t next_ = 0;
};

// Always a failure, so TRY_VOID around it always leaves the calling parser, whatever result type
// that parser has.
base::Status unknown_option(std::string_view arg) { return base::fail(fmt::format("unknown option '{}'", arg)); }

// An optional "+", then only the digits 0-9, at most 4294967295.
std::optional<uint32_t> days_number(std::string_view text) {
    // One sign only: "+7" gives 7, while "+" alone is left empty and "++7" meets a non-digit, so
    // both are refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        // Checked after each digit, so the value before the next multiplication is at most
        // 4294967295 and the 64-bit sum cannot overflow. "4294967296" is refused at its last
        // digit.
        if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    }
    return uint32_t(value);
}

// The value with surrounding white space removed, when that parses as a semantic version.
base::Result<std::string> semantic_version(const std::string& value) {
    const std::string_view trimmed = base::trim_unicode(value);
    if (!base::SemVer::parse(trimmed)) return base::fail(fmt::format("invalid semver '{}'", value));
    // The user's own spelling is kept, so " 1.2.0 " becomes "1.2.0". The failure above quotes the
    // value untrimmed.
    return std::string(trimmed);
}

base::Result<VersionBump> bump_word(std::string_view word) {
    if (word == "major") return VersionBump::Major;
    if (word == "minor") return VersionBump::Minor;
    if (word == "patch") return VersionBump::Patch;
    return base::fail(fmt::format("unknown --bump value '{}' (expected major, minor, or patch)", word));
}

// Each licence has a short and a long spelling, matched with exact case; the error names only the
// short ones.
base::Result<protocol::License> license_word(std::string_view word) {
    if (word == "play" || word == "play_only") return protocol::License::PlayOnly;
    if (word == "remix" || word == "remix_with_credit") return protocol::License::RemixWithCredit;
    if (word == "free" || word == "free_to_use") return protocol::License::FreeToUse;
    return base::fail(fmt::format("unknown --license '{}' (expected play, remix, or free)", word));
}

// Takes one word, plus its value if the option has one. The order of the tests matters: known
// options come first, then any other word starting with "-" is refused, and only what remains can
// be the folder. A folder named "-x" must therefore be written "./-x". `--public` and `--draft`
// set the same field, so the later one decides.
base::Status read_submit_argument(Reader& reader, SubmitOptions& options, bool& has_folder) {
    const std::string& arg = reader.take();
    if (arg == "--all") options.all = true;
    else if (arg == "--public") options.public_ = true;
    else if (arg == "--draft") options.public_ = false;
    else if (arg == "--test") options.test = true;
    else if (arg == "--approve") options.approve = true;
    else if (arg == "--diff") options.diff = true;
    else if (arg == "--force") options.force = true;
    else if (arg == "--dry-run") options.dry_run = true;
    else if (arg == "--bump") options.bump = TRY(bump_word(TRY(reader.value_of(arg))));
    else if (arg == "--version") options.version = TRY(semantic_version(TRY(reader.value_of(arg))));
    else if (arg == "--license") options.license = TRY(license_word(TRY(reader.value_of(arg))));
    else if (arg == "--notes" || arg == "--changelog") options.notes = TRY(reader.value_of(arg));
    else if (arg == "--client-version") options.client_version = TRY(reader.value_of(arg));
    else if (arg == "--name") options.name = TRY(reader.value_of(arg));
    else if (arg == "--server") options.server = TRY(reader.value_of(arg));
    else if (arg.starts_with('-')) return unknown_option(arg);
    else if (has_folder) return base::fail(fmt::format("unexpected argument '{}'", arg));
    else {
        // Converted explicitly because a path built from a plain string would use the platform's
        // own encoding, which on Windows need not be UTF-8.
        options.folder = base::path_from_utf8(arg);
        has_folder = true;
    }
    return {};
}

}  // namespace

// Does not know which words are option values, so `--notes -h` also counts as asking for help.
// `parse_submit` treats "--help" as an unknown option, so help has to be looked for before it is
// called.
bool asks_for_help(Arguments args) { return std::ranges::any_of(args, is_help); }

base::Result<SubmitOptions> parse_submit(Arguments args) {
    SubmitOptions options;
    bool has_folder = false;
    for (Reader reader(args); !reader.done();) TRY_VOID(read_submit_argument(reader, options, has_folder));
    if (!has_folder && !options.all) return base::fail("missing <mod-folder> argument (or pass --all)");
    if (options.all) {
        // A folder given along with `--all` is kept; otherwise "mods" is taken relative to the
        // working directory.
        if (!has_folder) options.folder = "mods";
        // A version or a name belongs to a single mod, whereas `--bump` remains allowed with
        // `--all`.
        if (options.version || options.name) return base::fail("--all cannot be combined with --version or --name");
    }
    return options;
}

// Three outcomes: a command, a failure, or an empty optional when help was asked for. Reading
// stops at the help word, so mistakes after it go unreported, but one before it fails first. An
// option's value is never taken for help: `--server -h` stores "-h".
base::Result<std::optional<TokenCommand>> parse_token(Arguments args) {
    Reader reader(args);
    TokenCommand command;
    command.subcommand = reader.take();
    if (is_help(command.subcommand)) return std::optional<TokenCommand>();
    while (!reader.done()) {
        const std::string& arg = reader.take();
        if (arg == "--days") {
            const auto value = reader.value_of(arg);
            if (!value) return base::fail(value.error());
            // Zero is accepted as a number here, and stays distinct from leaving `--days` out,
            // which keeps the field's default.
            command.days = days_number(*value);
            if (!command.days) return base::fail(fmt::format("invalid --days '{}'", *value));
        } else if (arg == "--server") {
            command.server = TRY(reader.value_of(arg));
        } else if (is_help(arg)) {
            return std::optional<TokenCommand>();
        } else if (arg.starts_with('-')) {
            TRY_VOID(unknown_option(arg));
        } else {
            command.positionals.push_back(arg);
        }
    }
    return command;
}

base::Result<ModerateCommand> parse_moderate(Arguments args) {
    Reader reader(args);
    ModerateCommand command;
    // Taken as it stands, even when it starts with "-". Neither it nor the number of positionals
    // is checked in this function.
    command.subcommand = reader.take();
    while (!reader.done()) {
        const std::string& arg = reader.take();
        if (arg == "--note") command.note = TRY(reader.value_of(arg));
        else if (arg == "--reason") command.reason = TRY(endpoints::hold_reason_word(TRY(reader.value_of(arg))));
        else if (arg == "--server") command.server = TRY(reader.value_of(arg));
        else if (arg.starts_with('-')) TRY_VOID(unknown_option(arg));
        else command.positionals.push_back(arg);
    }
    return command;
}

base::Result<PublishClientCommand> parse_publish_client(Arguments args) {
    PublishClientCommand command;
    std::optional<std::string> platform;
    // Records that the option was given, so that its absence can be reported after the walk.
    bool has_version = false;
    for (Reader reader(args); !reader.done();) {
        const std::string& arg = reader.take();
        if (arg == "--url") {
            command.url = TRY(reader.value_of(arg));
        } else if (arg == "--notes" || arg == "--changelog") {
            command.notes = TRY(reader.value_of(arg));
        } else if (arg == "--server") {
            command.server = TRY(reader.value_of(arg));
        } else if (arg == "--version") {
            command.version = TRY(semantic_version(TRY(reader.value_of(arg))));
            has_version = true;
        } else if (arg.starts_with('-')) {
            TRY_VOID(unknown_option(arg));
        } else if (!platform) {
            // The first bare word is the platform, the second the file, and a third is refused.
            // "Windows" becomes "windows", but the name is not compared with the list in the
            // message below.
            platform = base::to_lower_ascii(arg);
        } else if (!command.file) {
            command.file = arg;
        } else {
            return base::fail(fmt::format("unexpected argument '{}'", arg));
        }
    }
    if (!platform) return base::fail("missing <platform> (windows, macos, android, linux, ios)");
    if (!has_version) return base::fail("missing --version <x.y.z>");
    command.platform = std::move(*platform);
    return command;
}

}  // namespace cloud::cli
