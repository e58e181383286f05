/*
 * Reads the command line into Options with getopt_long: numbers are checked by ParseNumber, and
 * row lists are expanded by ParseRowList. After the options, exactly two words must remain, a
 * command and its keyword, and each command then refuses the options it has no use for. A problem
 * comes back as one message to print with the usage text; help and version skip every later check.
 */
#include "app/cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>

#include "app/service_addresses.h"

namespace quillet::cli {

namespace {

// The ids start at 1000, above any character value, so none equals a short option letter or the
// ':' and '?' that getopt_long also returns.
enum OptionId : int {
    OptRow = 1000,
    OptRows,
    OptAll,
    OptJobs,
    OptHigh,
    OptDir,
    OptOutput,
    OptService,
    OptProxy,
    OptJson,
    OptNoTags,
    OptNoLyrics,
    OptVersion,
};

// A whole decimal number within [low, high].
std::optional<int> ParseNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading '+' or whitespace, and a value out of int range gives an error;
    // stop != end rejects trailing text such as "3x".
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // An empty text is refused outright, as is the empty half of "3-".
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string UsageText() {
    return "usage: quillet-cli search KEYWORD [--json]\n"
           "       quillet-cli resolve KEYWORD [--row N] [--high] [--json]\n"
           "       quillet-cli download KEYWORD [--row N | --rows LIST | --all] [--jobs N]\n"
           "                   [--high] [--dir DIR] [--output TEMPLATE] [--no-tags] [--no-lyrics]\n"
           "                   [--json]\n"
           "       quillet-cli lyrics KEYWORD [--row N] [--json]\n"
           "       any of them with [--service HOST:PORT] [--proxy HOST:PORT]\n"
           "       quillet-cli --help | --version\n"
           "LIST is like 1,3-5; -- ends the options.\n"
           "TEMPLATE names each song file inside DIR in place of \"artist - song.mp3\", such as\n"
           "'{artist}/{album}/{title}': fields {artist} {title} {album} {rid} {row} and\n"
           "{quality} (standard or high), {{ and }} for braces, / between folders; .mp3 is\n"
           "added when missing.\n";
}

// Expands a list such as "1,3-5" into sorted, unique rows 1,3,4,5. Each item is a number or a
// FIRST-LAST range, both within 1 to MaxRow.
std::optional<std::vector<int>> ParseRowList(std::string_view list) {
    std::vector<int> rows;
    std::size_t start = 0;
    // The <= lets the text after the last comma be parsed too. An empty list or a trailing comma
    // yields an empty item, which fails.
    while (start <= list.size()) {
        // A missing comma counts as the end of the text, so the last item runs to the end and
        // start then passes the size, ending the loop.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const std::optional<int> first = ParseNumber(item.substr(0, dash), 1, MaxRow);
        const std::optional<int> last =
            dash == std::string_view::npos ? first : ParseNumber(item.substr(dash + 1), 1, MaxRow);
        if (!first || !last || *last < *first) return std::nullopt;
        // Overlapping items such as "2-4,3" push duplicates, which the sort and unique below
        // remove.
        for (int row = *first; row <= *last; ++row) rows.push_back(row);
        start = comma + 1;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Fills `options` and returns no message when the arguments are usable. Otherwise it returns the
// message for the first problem found, leaving `options` partly filled.
std::optional<std::string> ParseArguments(int argc, char** argv, Options& options) {
    static const option longOptions[] = {
        {"row", required_argument, nullptr, OptRow},
        {"rows", required_argument, nullptr, OptRows},
        {"all", no_argument, nullptr, OptAll},
        {"jobs", required_argument, nullptr, OptJobs},
        {"high", no_argument, nullptr, OptHigh},
        {"dir", required_argument, nullptr, OptDir},
        {"output", required_argument, nullptr, OptOutput},
        {"service", required_argument, nullptr, OptService},
        {"proxy", required_argument, nullptr, OptProxy},
        {"json", no_argument, nullptr, OptJson},
        {"no-tags", no_argument, nullptr, OptNoTags},
        {"no-lyrics", no_argument, nullptr, OptNoLyrics},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, OptVersion},
        {nullptr, 0, nullptr, 0},
    };
    bool jobsGiven = false;
    opterr = 0;  // the problems are told with the usage below
    optind = 0;  // a fresh scan, also when called again
    for (;;) {
        // The leading ':' makes a missing value come back as ':' rather than '?', so the two cases
        // get different messages; -h is the only short option.
        const int id = getopt_long(argc, argv, ":h", longOptions, nullptr);
        if (id == -1) break;
        // optarg is null for options that take no value.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (id) {
            case 'h':
                options.help = true;
                break;
            case OptVersion:
                options.version = true;
                break;
            case OptRow: {
                const std::optional<int> row = ParseNumber(value, 1, MaxRow);
                if (!row) return "--row takes a row number from 1";
                options.row = *row;
                options.rowGiven = true;
                break;
            }
            case OptRows: {
                std::optional<std::vector<int>> rows = ParseRowList(value);
                if (!rows) return "--rows takes a list of rows such as 1,3-5";
                options.rows = std::move(*rows);
                break;
            }
            case OptAll:
                options.all = true;
                break;
            case OptJobs: {
                const std::optional<int> jobs = ParseNumber(value, 1, MaxJobs);
                if (!jobs) return "--jobs takes a number from 1 to " + std::to_string(MaxJobs);
                options.jobs = *jobs;
                jobsGiven = true;
                break;
            }
            case OptHigh:
                options.high = true;
                break;
            case OptDir:
                // An empty value such as --dir= is refused; any other text is kept as given.
                if (value.empty()) return "--dir needs a folder";
                options.dir = value;
                break;
            case OptOutput: {
                OutputTemplate output;
                // The template's own problem text is passed on unchanged.
                if (std::optional<std::string> problem = OutputTemplate::Parse(value, output)) {
                    return problem;
                }
                options.output = std::move(output);
                break;
            }
            case OptService:
                if (!IsValidHost(value)) return "--service takes HOST:PORT";
                options.service = value;
                break;
            case OptProxy: {
                const std::optional<Text> proxy = ReadProxySetting(value);
                // An empty result is refused too, so a given --proxy always names a proxy.
                if (!proxy || proxy->empty()) return "--proxy takes HOST:PORT or http://HOST:PORT";
                options.proxy = *proxy;
                break;
            }
            case OptJson:
                options.json = true;
                break;
            case OptNoTags:
                options.noTags = true;
                break;
            case OptNoLyrics:
                options.noLyrics = true;
                break;
            case ':':
                // getopt_long has already moved optind past the option that lacked its value, so
                // argv[optind - 1] is that option's word.
                return std::string(argv[optind - 1]) + " needs a value";
            default:
                // An unknown short option is told by its letter, a long one by its word.
                if (optopt > 0 && optopt < 128) {
                    return "unknown option -" + std::string(1, static_cast<char>(optopt));
                }
                return "unknown option " + std::string(argv[optind - 1]);
        }
    }
    // Help and version need no command, so the words and the combination of options are not
    // checked.
    if (options.help || options.version) return std::nullopt;

    // optind is now the first word that is not an option; getopt_long moves such words after the
    // options, so they may have been mixed among them.
    const int words = argc - optind;
    // For example, "search" alone gives 1 word and "search a b" gives 3; a keyword with spaces
    // must be one quoted argument.
    if (words != 2) return "give a command and one keyword";
    const std::string command = argv[optind];
    options.keyword = argv[optind + 1];
    if (command == "search") {
        options.command = Command::Search;
    } else if (command == "resolve") {
        options.command = Command::Resolve;
    } else if (command == "download") {
        options.command = Command::Download;
    } else if (command == "lyrics") {
        options.command = Command::Lyrics;
    } else {
        return "unknown command " + command;
    }

    // --jobs alone counts as a batch option, so resolve or lyrics with --jobs 2 is refused.
    const bool batchOption = options.all || !options.rows.empty() || jobsGiven;
    const bool downloadOption =
        options.dir || options.noTags || options.noLyrics || options.output.has_value();
    // --row is refused only here: resolve and lyrics take it, and only resolve and download take
    // --high.
    if (options.command == Command::Search &&
        (options.high || options.rowGiven || batchOption || downloadOption)) {
        return "search takes no --row, --rows, --all, --jobs, --high, --dir, --output, --no-tags "
               "or --no-lyrics";
    }
    if (options.command == Command::Resolve && (batchOption || downloadOption)) {
        return "resolve takes no --rows, --all, --jobs, --dir, --output, --no-tags or --no-lyrics";
    }
    if (options.command == Command::Lyrics && (options.high || batchOption || downloadOption)) {
        return "lyrics takes no --rows, --all, --jobs, --high, --dir, --output, --no-tags or "
               "--no-lyrics";
    }
    // The bools add as 0 or 1, so --row 2 --all sums to 2 and is refused. An empty --rows list
    // never gets here, since ParseRowList refuses it; a repeated --row simply keeps the last
    // value.
    if (options.rowGiven + options.all + !options.rows.empty() > 1) {
        return "give one of --row, --rows and --all";
    }
    return std::nullopt;
}

}  // namespace quillet::cli
