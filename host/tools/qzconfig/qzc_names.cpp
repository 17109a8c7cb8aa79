// qzconfig's keyword and display tables.
#include "qzc_names.h"

#include <ctype.h>
#include <string.h>

#include "qzc.h"

namespace qzc {

namespace {

// Translates between the words a user types and the numbers behind them, in both directions. Table
// wraps a row array with its length, taken from the array type, and a string: the names to list
// for keywords, the fallback format for displays. Match searches a keyword table by name and
// yields the value; Show searches a display table by value and yields the text. Both stop at the
// first matching row. The wrappers only point at the rows, which therefore must have static
// lifetime.
template <size_t N> constexpr Keywords Table(const Keyword (&rows)[N], const char *list)
{
    return Keywords{rows, N, list};
}
template <size_t N> constexpr Displays Table(const Display (&rows)[N], const char *format)
{
    return Displays{rows, N, format};
}

// Match lower-cases only the token, so the names in these keyword tables must be lower case.
const Keyword kBusRows[] = {{"h", 0}, {"l", 1}, {"h100", 0}, {"local", 1}};
// The value tells only H.100 from the rest: l, e, t and j all give 1, so the trunk type is lost to
// a caller that keeps just the value.
const Keyword kPortBusRows[] = {{"h", 0},    {"l", 1},     {"e", 1},  {"t", 1},  {"j", 1},
                                {"h100", 0}, {"local", 1}, {"e1", 1}, {"t1", 1}, {"j1", 1}};
const Keyword kClockSourceRows[] = {{"a", 8},     {"b", 9},      {"nr1", 10}, {"nr2", 11},
                                    {"net", 4},   {"osc", 1},    {"mvip", 3}, {"hmvip", 16},
                                    {"sc2", 17},  {"sc4", 18},   {"sc8", 19}, {"-", 0}};
// The value is built from a = 1, b = 2 and a two-bit field in which 2, 4 and 8 become 4, 8 and 12.
// Thus ab4 is 1 + 2 + 8 = 11; kClockModeTexts reads the same layout back as MASTER A & B & SC4.
const Keyword kOutSignalsRows[] = {{"-", 0},   {"a", 1},   {"b", 2},   {"2", 4},
                                   {"4", 8},   {"8", 12},  {"ab", 3},  {"a2", 5},
                                   {"a4", 9},  {"a8", 13}, {"b2", 6},  {"b4", 10},
                                   {"b8", 14}, {"ab2", 7}, {"ab4", 11}, {"ab8", 15}};
const Keyword kNetrefSignalsRows[] = {{"nr1", 1}, {"nr2", 2}, {"nr12", 3}, {"-", 0}};
// Here - is 3, not 0 as in the clock source and signal tables, because 0 already means 8k.
const Keyword kNetrefSpeedRows[] = {{"-", 3}, {"8k", 0}, {"15m", 1}, {"20m", 2}};
// Matched as text, so 64 must be typed that way; $40 has the same value but finds no row.
const Keyword kPortSpeedRows[] = {{"64", 1}, {"56", 2}, {"48", 3}};
const Keyword kT1FramingRows[] = {{"d4", 1}, {"f4", 7}, {"esf", 2}, {"f72", 8}};
const Keyword kT1EncodingRows[] = {{"nozcs", 1}, {"b7zs", 2}, {"b8zs", 3}};
// The framing values 3 to 6 do not overlap the T1 ones (1, 2, 7, 8), so a framing value alone
// tells which set it came from.
const Keyword kE1FramingRows[] = {{"ccs", 3}, {"cas", 4}, {"ccscrc", 5}, {"cascrc", 6}};
const Keyword kE1EncodingRows[] = {{"nozcs", 1}, {"hdb3", 4}};
const Keyword kLoopMasterRows[] = {{"true", 1}, {"false", 0}, {"monitor", 2}};

const Display kBusTexts[] = {{0, "H100 "}, {1, "LOCAL"}};
// HSL and Hyper. have no keyword in kPortSpeedRows; they can be shown but not typed as a speed.
const Display kSpeedTexts[] = {{1, "64 Kb "}, {2, "56 Kb "}, {3, "48 Kb "}, {4, "HSL   "},
                               {5, "Hyper."}};
const Display kModeTexts[] = {{0, "DISABLE"}, {1, "PATTERN"}, {2, "CONNECT"}, {3, "FR CONN"}};
const Display kDeviceTexts[] = {{0, "FIXED T1 FRAMER"},
                                {1, "FIXED E1 FRAMER"},
                                {0xA0, "T1/E1 TRUNK    "},
                                {0xA1, "COMM PROCESSOR "},
                                {0xF0, "NOT CONNECTED  "}};
const Display kClockTypeTexts[] = {{0, "STD"}, {1, "MC1"}, {2, "MC2"},     {3, "MC3"},
                                   {4, "MC4"}, {5, "H100"}, {6, "H100_MC1"}};
// 8 and 10 occur twice and Show takes the first row, so they print as H100 and NETREF; reordering
// the rows changes the output.
const Display kClockSourceTexts[] = {
    {0, "NOT DRIVEN"}, {1, "INTERNAL OSC"}, {2, "SEC8K"},        {3, "MAIN"},
    {4, "NETWORK"},    {5, "8KREF"},        {6, "MC1_LEFT"},     {7, "MC1_RIGHT"},
    {8, "H100"},       {8, "H100_A"},       {9, "H100_B"},       {10, "NETREF"},
    {10, "NETREF_1"},  {11, "NETREF_2"},    {16, "HMVIP"},       {17, "SC-Bus 2 MHz"},
    {18, "SC-Bus 4 MHz"}, {19, "SC-Bus 8 MHz"}};
// Covers all sixteen values of the four bits, so only a value above 15 falls back to the number.
const Display kClockModeTexts[] = {
    {0, "SLAVE"},           {1, "MASTER A"},           {2, "MASTER B"},
    {4, "MASTER SC2"},      {8, "MASTER SC4"},         {12, "MASTER SC8"},
    {3, "MASTER A & B"},    {5, "MASTER A & SC2"},     {9, "MASTER A & SC4"},
    {13, "MASTER A & SC8"}, {6, "MASTER B & SC2"},     {10, "MASTER B & SC4"},
    {14, "MASTER B & SC8"}, {7, "MASTER A & B & SC2"}, {11, "MASTER A & B & SC4"},
    {15, "MASTER A & B & SC8"}};
const Display kEnableTexts[] = {{0, "DISABLED"}, {1, "ENABLED"}};
const Display kYesNoTexts[] = {{0, "NO"}, {1, "YES"}};
const Display kClockStatusTexts[] = {{0, "GOOD"}, {1, "BAD"}, {2, "UNKNOWN"}};
const Display kFunctionTexts[] = {
    {1, "DISABLE_SWITCH"},         {2, "ENABLE_SWITCH"},
    {3, "DISABLE_OUTPUT"},         {4, "GET_OUTPUT_STATE"},
    {5, "MAKE_CONNECTION"},        {6, "MAKE_FRAMED_CONNECTION"},
    {7, "GET_SWITCH_CAPS"},        {8, "RESET_SWITCH"},
    {9, "SAMPLE_INPUT"},           {10, "SEND_PATTERN"},
    {11, "CONFIG_NETREF_CLOCK"},   {12, "GET_BOARD_CLOCK"},
    {13, "GET_TIMING_REFERENCE"},  {14, "CONFIG_BOARD_CLOCK"},
    {15, "CONFIG_SEC8K_CLOCK"},    {16, "CONFIG_8KREF_CLOCK"},
    {17, "CONFIG_STREAM_SPEED"},   {18, "GET_STREAMS_BY_SPEED"},
    {19, "CONFIG_LOCAL_STREAM"},   {20, "GET_LOCAL_STREAM_INFO"},
    {21, "CONFIG_LOCAL_TIMESLOT"}, {22, "GET_LOCAL_TIMESLOT_INFO"},
    {23, "GET_BOARD_INFO"},        {24, "GET_DRIVER_INFO"},
    {25, "GET_LAST_ERROR"},        {26, "SET_VERIFY"},
    {128, "GET_STATUS"},           {129, "LOCAL_STREAM_NOTIF"}};
// 225 is the board's code for a trunk it does not have
const Display kErrorTexts[] = {{0, "SUCCESS"},
                               {200, "ERR_INVALID_COMMAND"},
                               {201, "ERR_DLL_INVALID_DEVICE"},
                               {202, "ERR_DEVICE_ERROR"},
                               {204, "ERR_NO_RESOURCES"},
                               {210, "INVALID_STREAM"},
                               {211, "INVALID_TIMESLOT"},
                               {212, "MISSING_PARAMETER"},
                               {213, "INVALID_CLOCK_PARM"},
                               {214, "INVALID_SPEED"},
                               {215, "NOT_CONFIGURABLE"},
                               {216, "INVALID_MODE"},
                               {217, "INVALID_MINOR_SWITCH"},
                               {218, "INVALID_PARAMETER"},
                               {224, "UNSUPPORTED_MODE"},
                               {220, "NO_PATH (rear IO not detected)"},
                               {221, "SWITCH_VERIFY_ERROR"},
                               {222, "INTERNAL_CONFLICT"},
                               {225, "CARRIER_RANGE"},
                               {0x1C000001, "IP:TOO_SMALL"},
                               {0x1C000002, "IP:INVALID_TYPE"},
                               {0x1C000003, "IP:UNKNOWN_COMMAND"},
                               {0x1C000004, "IP:INDEX_OUT_OF_RANGE"},
                               {0x1C000005, "IP:INVALID_SIZE"},
                               {0x1C000006, "IP:NULL_POINTER"},
                               {0x1C000007, "IP:UNKNOWN_CONFIG"},
                               {0x1C000008, "IP:OUT_OF_MEMORY"},
                               {0x1C000009, "IP:NOT_IMPLEMENTED"}};

} // namespace

// These are constant-initialised, so other files can use them during start-up. The list is fixed
// text for Match's error and must be kept in step by hand when a row is added; h and l are
// accepted without being listed.
const Keywords kBus = Table(kBusRows, "h100|local");
const Keywords kPortBus = Table(kPortBusRows, "h100|local|e1|t1|j1");
const Keywords kClockSource = Table(kClockSourceRows, "a|b|nr1|nr2|net|osc|mvip|hmvip|sc2|sc4|sc8|-");
const Keywords kOutSignals = Table(kOutSignalsRows, "a|b|2|4|8|ab|a2|a4|a8|b2|b4|b8|ab2|ab4|ab8|-");
const Keywords kNetrefSignals = Table(kNetrefSignalsRows, "nr1|nr2|nr12|-");
const Keywords kNetrefSpeed = Table(kNetrefSpeedRows, "8k|15m|20m|-");
const Keywords kPortSpeed = Table(kPortSpeedRows, "64|56|48");
const Keywords kT1Framing = Table(kT1FramingRows, "d4|f4|esf|f72");
const Keywords kT1Encoding = Table(kT1EncodingRows, "nozcs|b7zs|b8zs");
const Keywords kE1Framing = Table(kE1FramingRows, "ccs|cas|ccscrc|cascrc");
const Keywords kE1Encoding = Table(kE1EncodingRows, "nozcs|hdb3");
const Keywords kLoopMaster = Table(kLoopMasterRows, "true|false");

// For small values the fallback is as wide as the padded texts, which keeps columns straight:
// [$%02X] fills 5 characters like "LOCAL", [0x%02X] fills 6 and [$%12X] fills 15. A change to a
// text's width needs its format changed too.
const Displays kShowBus = Table(kBusTexts, "[$%02X]");
const Displays kShowSpeed = Table(kSpeedTexts, "[0x%02X]");
const Displays kShowMode = Table(kModeTexts, "[$%04X]");
const Displays kShowDevice = Table(kDeviceTexts, "[$%12X]");
const Displays kShowClockType = Table(kClockTypeTexts, "[$%08X]");
const Displays kShowClockSource = Table(kClockSourceTexts, "[$%08X]");
const Displays kShowClockMode = Table(kClockModeTexts, "[$%08X]");
const Displays kShowEnable = Table(kEnableTexts, "[$%08X]");
const Displays kShowYesNo = Table(kYesNoTexts, "[$%08X]");
const Displays kShowClockStatus = Table(kClockStatusTexts, "[$%08X]");
const Displays kShowFunction = Table(kFunctionTexts, "[$%08X]");
const Displays kShowError = Table(kErrorTexts, "[$%08X]");

bool Match(Console &c, const Keywords &k, const char *token, const char *what, uint32_t *out)
{
    char lower[256];
    size_t n = strlen(token);
    // 255 characters and the ending zero fill lower exactly; without this test the loop below
    // could write past it.
    if (n > 255) {
        Fail(c, "ERROR: Match string too long [%s]", token);
        return false;
    }
    for (size_t i = 0; i <= n; i++)
        lower[i] = static_cast<char>(tolower(static_cast<unsigned char>(token[i])));
    for (size_t i = 0; i < k.n; i++)
        if (strcmp(k.rows[i].name, lower) == 0) {
            *out = k.rows[i].value;
            return true;
        }
    // *out has not been written on this path, so callers may use it only after true.
    Fail(c, "ERROR: Expecting %s of %s", what, k.list);
    return false;
}

std::string Show(const Displays &d, uint32_t value)
{
    for (size_t i = 0; i < d.n; i++)
        if (d.rows[i].value == value)
            return d.rows[i].text;
    // Large enough for the longest fallback, [$%12X] with 15 characters. A format must take
    // exactly one unsigned argument, as the compiler's warning is switched off here. Error 203 has
    // no text and gives [$000000CB].
    char b[32];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    snprintf(b, sizeof b, d.format, value);
#pragma GCC diagnostic pop
    return b;
}

} // namespace qzc
