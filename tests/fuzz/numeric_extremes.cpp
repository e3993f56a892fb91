// Writes, beside every text seed of a folder, copies whose numbers are
// replaced by extreme values, so a short fuzz run starts from them:
//   numeric_extremes <header bytes> <folder>
// The first <header bytes> of a seed are the target's own flags and stay as
// they are; a seed with a zero byte after them is binary and is left alone.
// In a text with tags (XML, rich-text markup) every attribute of an element
// kind, and the text of an element kind, takes each value at all its places
// at once, in the smallest seed that has it; so does the last number of
// each such text alone (one index or value of a list gone bad among good
// ones); elsewhere each number takes each value on its own.
// Sizes are products (a count times a stride or an offset, a width times a
// height), which one extreme at a time never overflows; so further copies set
// two places at once to a large value: two places of one element kind, or of
// an element kind and one it holds (a list's count and its inputs' offsets),
// and in plain text two numbers next to each other on one line. A pair takes
// two large values, or a large and a negative one whose sum stays small (an
// offset that cancels a count), in either order.

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Largest and smallest 32-bit values and one past each, 2^32, -1, a
// 20-digit number, a double's overflow, nothing, and floats at their limits:
// largest, lowest, smallest normal, a denormal, both infinities, not-a-number
// and minus zero.
const char* const kExtremes[] = {"2147483647",     "-2147483648",    "-2147483649", "4294967296",
                                 "-1",             "99999999999999999999", "1e309", "",
                                 "3.4028235e38",   "-3.4028235e38",  "1.17549435e-38", "1e-45",
                                 "inf",            "-inf",           "nan",         "-0"};

// Values for two places at once: both just below the largest 32-bit value
// (the largest itself is often refused on its own), both 2^16 (whose square
// is 2^32), and the largest with a negative that cancels it, either way
// round. Few pairs keep the copies few: each runs at every fuzz run's start.
const std::pair<const char*, const char*> kPairedExtremes[] = {
    {"2147483646", "2147483646"}, {"65536", "65536"}, {"2147483647", "-2147483646"}, {"-2147483646", "2147483647"}};

struct TNumber {
    std::size_t start;
    std::size_t end;
    std::string context;
    // In a text with tags: the element kind the number belongs to and the
    // kinds of the two elements around it (empty at the top).
    std::string owner;
    std::string parent;
    std::string grandparent;
    // Where the tag starts whose text or attributes hold the number.
    std::size_t tag = 0;
};

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The identifier that ends just before position end (spaces skipped).
std::string WordBefore(const std::string& text, std::size_t end) {
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::size_t start = end;
    while (start > 0 && (IsWordChar(text[start - 1]) || text[start - 1] == ':' || text[start - 1] == '-'))
        --start;
    return text.substr(start, end - start);
}

// Decimal numbers not inside a name (such as "key2" or "ff0080") or a
// version, each with the place it fills.
std::vector<TNumber> FindNumbers(const std::string& text) {
    std::vector<TNumber> numbers;
    const bool tagged = text.find('<') != std::string::npos;
    std::string element; // the element whose text or tag the scan is in
    std::size_t tagStart = 0;
    bool inTag = false;
    char quote = 0;
    std::string attribute;
    // The open elements, outermost first; a tag is pushed as it starts.
    std::vector<std::string> open;
    const auto openAt = [&open](std::size_t fromTop) {
        return open.size() > fromTop ? open[open.size() - 1 - fromTop] : std::string();
    };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (tagged && !quote && c == '<') {
            inTag = true;
            tagStart = i;
            std::size_t end = i + 1;
            while (end < text.size() && (IsWordChar(text[end]) || text[end] == ':' || text[end] == '/' ||
                                         text[end] == '?' || text[end] == '!'))
                ++end;
            element = text.substr(i + 1, end - i - 1);
            if (!element.empty() && element[0] == '/') {
                // A closing tag closes its element and any left open inside it.
                const auto it = std::find(open.rbegin(), open.rend(), element.substr(1));
                if (it != open.rend()) open.erase(std::prev(it.base()), open.end());
            } else if (!element.empty() && element[0] != '?' && element[0] != '!') {
                open.push_back(element);
            }
            i = end;
            continue;
        }
        if (inTag && !quote && c == '>') {
            inTag = false;
            // An empty element closes with its tag.
            if (i > 0 && text[i - 1] == '/' && !open.empty() && open.back() == element) open.pop_back();
            ++i;
            continue;
        }
        if (inTag && (c == '"' || c == '\'')) {
            if (!quote) {
                const std::size_t equals = text.find_last_not_of(" \t\r\n", i == 0 ? 0 : i - 1);
                attribute =
                    equals != std::string::npos && text[equals] == '=' ? WordBefore(text, equals) : "";
                quote = c;
            } else if (c == quote) {
                quote = 0;
            }
            ++i;
            continue;
        }
        const bool sign = (c == '-' || c == '+') && i + 1 < text.size() && IsDigit(text[i + 1]);
        if ((!IsDigit(c) && !sign) ||
            (i > 0 && (IsWordChar(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == '/'))) {
            ++i;
            continue;
        }
        std::size_t end = i + (sign ? 1 : 0);
        while (end < text.size() && IsDigit(text[end]))
            ++end;
        if (end < text.size() && text[end] == '.' && end + 1 < text.size() && IsDigit(text[end + 1])) {
            ++end;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
        }
        if (end + 1 < text.size() && (text[end] == 'e' || text[end] == 'E') &&
            (IsDigit(text[end + 1]) || ((text[end + 1] == '-' || text[end + 1] == '+') &&
                                        end + 2 < text.size() && IsDigit(text[end + 2])))) {
            end += 2;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
        }
        // A letter may follow (a saved scene ends a record with "1End"), but
        // not a dot or "_" ("1.0.2", "01_02").
        if (end < text.size() && (text[end] == '.' || text[end] == '_')) {
            while (end < text.size() && (IsWordChar(text[end]) || text[end] == '.'))
                ++end;
            i = end;
            continue;
        }
        // The XML declaration's version is no number of the document.
        if (!(inTag && !element.empty() && element[0] == '?')) {
            std::string context;
            if (!tagged)
                context = "#" + std::to_string(numbers.size());
            else
                context = inTag ? element + "@" + attribute : element;
            numbers.push_back({i, end, context, openAt(0), openAt(1), openAt(2), tagStart});
        }
        i = end;
    }
    return numbers;
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The seed with every number of places replaced by value, or by second for
// those from the index split on.
std::string Replaced(const std::string& head, const std::string& text, std::vector<const TNumber*> places,
                     const char* value, std::size_t split = SIZE_MAX, const char* second = nullptr) {
    std::vector<std::pair<const TNumber*, const char*>> values;
    for (std::size_t k = 0; k < places.size(); ++k)
        values.emplace_back(places[k], k < split ? value : second);
    std::sort(values.begin(), values.end(),
              [](const auto& a, const auto& b) { return a.first->start < b.first->start; });
    std::string out = head;
    std::size_t from = 0;
    for (const auto& [number, with] : values) {
        out.append(text, from, number->start - from);
        out += with;
        from = number->end;
    }
    out.append(text, from, std::string::npos);
    return out;
}

using TPlaces = std::map<std::string, std::vector<const TNumber*>>;

// In a text with tags, the last number of every element text, by the
// element kind ("p#last").
TPlaces LastOfEachText(const std::vector<TNumber>& numbers) {
    TPlaces last;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
        const TNumber& number = numbers[k];
        if (number.context.find('@') != std::string::npos || number.context[0] == '#') continue;
        if (k + 1 < numbers.size() && numbers[k + 1].tag == number.tag) continue;
        last[number.context + "#last"].push_back(&number);
    }
    return last;
}

// The pairs of places that set one size together: in a text with tags, two
// places of one element kind, of an element and one it holds, of sibling
// elements, or of an element and a child of its sibling (an array and the
// accessor beside it); in plain text, neighbouring numbers on one line.
std::set<std::pair<std::string, std::string>>
RelatedPairs(const std::string& text, const std::vector<TNumber>& numbers, const TPlaces& places) {
    std::set<std::pair<std::string, std::string>> pairs;
    const auto add = [&pairs](const std::string& a, const std::string& b) {
        if (a != b) pairs.insert(a < b ? std::pair(a, b) : std::pair(b, a));
    };
    if (text.find('<') == std::string::npos) {
        for (std::size_t k = 0; k + 1 < numbers.size(); ++k)
            if (text.find('\n', numbers[k].end) >= numbers[k + 1].start)
                add(numbers[k].context, numbers[k + 1].context);
        return pairs;
    }
    // Places by the kind of element that holds them, by the kind that holds
    // that one, and by the kind two levels up.
    std::map<std::string, std::set<std::string>> byOwner, byParent, byGrandparent;
    for (const auto& [context, members] : places)
        for (const TNumber* number : members) {
            byOwner[number->owner].insert(context);
            if (!number->parent.empty()) byParent[number->parent].insert(context);
            if (!number->grandparent.empty()) byGrandparent[number->grandparent].insert(context);
        }
    const auto join = [&add](const std::map<std::string, std::set<std::string>>& outer,
                             const std::map<std::string, std::set<std::string>>& inner) {
        for (const auto& [kind, contexts] : outer) {
            const auto found = inner.find(kind);
            if (found == inner.end()) continue;
            for (const std::string& a : contexts)
                for (const std::string& b : found->second)
                    add(a, b);
        }
    };
    join(byOwner, byOwner);
    join(byOwner, byParent);
    join(byParent, byParent);
    join(byParent, byGrandparent);
    return pairs;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s header-bytes folder\n", argv[0]);
        return 2;
    }
    const std::size_t header = std::strtoul(argv[1], nullptr, 10);
    const fs::path folder = argv[2];
    std::vector<fs::path> seeds;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) seeds.push_back(entry.path());
    // Smallest first: a place several seeds share is filled in the one that
    // runs fastest.
    std::sort(seeds.begin(), seeds.end(), [](const fs::path& a, const fs::path& b) {
        return std::pair(fs::file_size(a), a) < std::pair(fs::file_size(b), b);
    });
    std::set<std::string> filled;
    std::set<std::pair<std::string, std::string>> filledPairs;
    std::size_t written = 0;
    std::size_t paired = 0;
    for (const fs::path& seed : seeds) {
        std::ifstream in(seed, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < header) continue;
        const std::string head = bytes.substr(0, header);
        const std::string text = bytes.substr(header);
        if (text.find('\0') != std::string::npos) continue;
        TPlaces places;
        const std::vector<TNumber> numbers = FindNumbers(text);
        for (const TNumber& number : numbers)
            places[number.context].push_back(&number);
        TPlaces single = places;
        for (auto& [context, members] : LastOfEachText(numbers))
            // A text of one number is changed whole already.
            if (members.size() < places[context.substr(0, context.size() - 5)].size())
                single[context] = std::move(members);
        const auto write = [&](const char* kind, std::size_t group, std::size_t e, const std::string& out) {
            const fs::path path = folder / (std::string(kind) + "-" + seed.filename().string() + "-" +
                                            std::to_string(group) + "-" + std::to_string(e));
            if (WriteFile(path, out)) return true;
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        };
        std::size_t group = 0;
        for (const auto& [context, members] : single) {
            // Numbers of plain text ("#n") are each a place of their own seed.
            if (context[0] != '#' && !filled.insert(context).second) continue;
            for (std::size_t e = 0; e < std::size(kExtremes); ++e) {
                if (!write("extreme", group, e, Replaced(head, text, members, kExtremes[e]))) return 1;
                ++written;
            }
            ++group;
        }
        group = 0;
        for (const auto& [a, b] : RelatedPairs(text, numbers, places)) {
            if (a[0] != '#' && !filledPairs.insert({a, b}).second) continue;
            std::vector<const TNumber*> both = places[a];
            both.insert(both.end(), places[b].begin(), places[b].end());
            for (std::size_t e = 0; e < std::size(kPairedExtremes); ++e) {
                const auto [first, second] = kPairedExtremes[e];
                if (!write("paired", group, e, Replaced(head, text, both, first, places[a].size(), second)))
                    return 1;
                ++paired;
            }
            ++group;
        }
    }
    std::printf("%zu numeric-extreme seeds, %zu paired\n", written, paired);
    return 0;
}
