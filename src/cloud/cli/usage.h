/*
 * Holds the help of the server verbs as compile-time text. Each view covers a string literal with
 * static storage, so it can be passed on and kept without a copy, and `inline` gives all including
 * files the same object. Adjacent literals join into one, so a line needs its own line break to
 * stay apart from the next. The text sets nothing: an option or default changed in code has to be
 * changed here by hand.
 */
#pragma once
// What each server verb prints for help, or when it is given nothing: no line break after the
// last line (printing adds one).
#include <string_view>

namespace cloud::cli {

// run_token() puts this after a blank line in its error for an unknown subcommand. The order of
// <namespace> and <label> is the order in which create() reads its positionals.
inline constexpr std::string_view kTokenUsage =
    "Usage:\n"
    "  morvic token create <namespace> <label> [--days N] [--server <url>]\n"
    "  morvic token list [--server <url>]\n"
    "  morvic token revoke <id> [--server <url>]\n"
    "\n"
    "Requires human sign-in via MORVIC_USERNAME + MORVIC_PASSWORD, MORVIC_TOKEN (session), or Keychain.";

// Descriptions start after 29 characters, set by the widest option: two spaces, the 25 of
// `--license play|remix|free`, two spaces. A longer option would mean moving the whole column.
// Behind the short texts, `--bump` applies only when the mod states no version either, `--name`
// defaults to the link's name where there is a link, and a dry run returns before `--test` would
// start.
inline constexpr std::string_view kSubmitUsage =
    "Usage:\n"
    "  morvic submit <mod-folder> [options]\n"
    "  morvic submit --all [mods-dir] [options]\n"
    "\n"
    "Uploads a mod and submits it to be shared with everyone. Submitting is asking: a\n"
    "moderator may approve it, send it back, or never look at it, and there's no timeline.\n"
    "\n"
    "Options:\n"
    "  --all                      Scan all mods in [mods-dir] (default: mods) you can submit, and submit changed ones\n"
    "  --bump major|minor|patch   Bump from latest server version (default: patch)\n"
    "  --version <x.y.z>          Explicit semantic version (overrides --bump)\n"
    "  --public                   Submit to be shared with everyone (default)\n"
    "  --draft                    Upload as a private draft instead of submitting\n"
    "  --license play|remix|free  License if it's shared (default: keep previous, or play)\n"
    "  --notes <text>             Release changelog / notes\n"
    "  --client-version <req>     Client version requirement (e.g. \">=0.1.0\")\n"
    "  --name <project-name>      Override project name (default: folder name)\n"
    "  --server <url>             Server URL (overrides MORVIC_SERVER_URL / saves/cloud.json)\n"
    "  --test                     Run `morvic test <mod-folder>` first; abort if tests fail\n"
    "  --approve                  Approve the release as moderator (if no files changed, approves latest without bumping)\n"
    "  --diff                     Print line-by-line diffs for changed text files\n"
    "  --force                    Allow submitting even when the server is ahead or diverged\n"
    "  --dry-run                  Show status, diff, and target version without uploading\n"
    "  -h, --help                 Show this help\n"
    "\n"
    "Auth (first available):\n"
    "  MORVIC_TOKEN               Bearer session/API token\n"
    "  MORVIC_USERNAME + MORVIC_PASSWORD\n"
    "                             Sign in via /auth/login for this run\n"
    "  Saved session              The desktop app's sign-in (used instead of a\n"
    "                             namespace MORVIC_TOKEN with --approve)";

// The target's form depends on the kind: a release id, "@namespace/name", a namespace or a
// username, while `lift` takes the id of the hold and not the target. When an uploaded release is
// on hold, print_outcome() shows the submitter the reason and any note.
inline constexpr std::string_view kModerateUsage =
    "Usage:\n"
    "  morvic moderate list [--server <url>]\n"
    "  morvic moderate hold version|package|namespace|account <target> [--reason server|contact|other] [--note <text>] [--server <url>]\n"
    "  morvic moderate lift <hold-id> [--server <url>]\n"
    "\n"
    "A hold takes a version (release ID), a package (@namespace/name, every version) or a\n"
    "namespace (everything in it) down for everyone outside its project until it's lifted,\n"
    "and nothing more can be submitted to a held package or namespace. An account (a\n"
    "username) covers everything it made or owns, and it can't upload, submit, claim\n"
    "namespaces or make namespace tokens meanwhile. It isn't a ruling on\n"
    "the content (that's withdrawing it after a report). Holding something already on hold\n"
    "changes its reason and note. The developer sees the reason and the note.\n"
    "\n"
    "Reasons: server (something on our side), contact (we need to hear from the developer),\n"
    "other (default: contact).\n"
    "\n"
    "Needs a moderator's own sign-in (the desktop app's, or MORVIC_USERNAME + MORVIC_PASSWORD).";

// The second form gives ios a URL in place of a file. `--version` stands without square brackets
// in both forms, so it has to be given, while the bracketed parts may be left out.
inline constexpr std::string_view kPublishClientUsage =
    "Usage:\n"
    "  morvic publish-client <platform> <file> --version <x.y.z> [--notes <text>] [--server <url>]\n"
    "  morvic publish-client ios --url <https://...> --version <x.y.z> [--notes <text>] [--server <url>]\n"
    "\n"
    "Platforms: windows, macos, android, linux, ios\n"
    "\n"
    "Uploads the binary directly to Cloudflare R2 using a short-lived presigned URL\n"
    "from the server (binary bytes never transit the Morvic server).\n"
    "\n"
    "Auth (first available):\n"
    "  MORVIC_TOKEN               Bearer session token (moderator)\n"
    "  MORVIC_USERNAME + MORVIC_PASSWORD\n"
    "  Saved session              From signing in to the Morvic app";

}  // namespace cloud::cli
