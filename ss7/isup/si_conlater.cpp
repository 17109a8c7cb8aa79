/* Handlers of the call machines whose procedures come later: each logs that the event was not
 * served and leaves the call as it was. */
#include "si_con.h"

namespace {
// Shared body of the handlers below. It is not given the call, so it cannot change state, stop a
// timer or answer anyone; the log entry is its whole effect.
S16 later(const char *name)
{
    // Every handler logs under the same number, 1018, so the text is what identifies the event.
    // Keep the function's own name at the start of that text.
    SLogError(4, 1018, 0, name);
    // ROK tells the caller that the event was taken, so it is not treated as a failed one. The log
    // is the place to look when a call stands still after such an event.
    return ROK;
}
} // namespace

// The parameter has no name because nothing reads it. Unlike later(), these handlers have external
// linkage, so a handler given a real body elsewhere must be removed here, or the linker finds two
// definitions.
S16 siIncE02S04(SiCon *) { return later("siIncE02S04() not handled yet"); }
S16 siIncE03S04(SiCon *) { return later("siIncE03S04() not handled yet"); }
S16 siIncE04S04(SiCon *) { return later("siIncE04S04() not handled yet"); }
S16 siIncE05S03(SiCon *) { return later("siIncE05S03() not handled yet"); }
S16 siIncE06SND(SiCon *) { return later("siIncE06SND() not handled yet"); }
// The numbers are not continuous: no E07 handler stands between E06 and E08 in this list. An
// absent number means just that no such stub is defined here.
S16 siIncE08S01(SiCon *) { return later("siIncE08S01() not handled yet"); }
S16 siIncE08S09(SiCon *) { return later("siIncE08S09() not handled yet"); }
// E09 has a handler for the incoming machine alone; the same holds for E08, E13, E20 and E23 in
// this list.
S16 siIncE09S01(SiCon *) { return later("siIncE09S01() not handled yet"); }
S16 siIncE10SND(SiCon *) { return later("siIncE10SND() not handled yet"); }
S16 siIncE11SND(SiCon *) { return later("siIncE11SND() not handled yet"); }
S16 siIncE12SND(SiCon *) { return later("siIncE12SND() not handled yet"); }
S16 siIncE13S03(SiCon *) { return later("siIncE13S03() not handled yet"); }
S16 siIncE14SND(SiCon *) { return later("siIncE14SND() not handled yet"); }
S16 siIncE15SND(SiCon *) { return later("siIncE15SND() not handled yet"); }
S16 siIncE16S10(SiCon *) { return later("siIncE16S10() not handled yet"); }
// One event can have several handlers that differ in the S part. They do the same work, but
// separate functions let the log show which combination occurred.
S16 siIncE17S00(SiCon *) { return later("siIncE17S00() not handled yet"); }
S16 siIncE17S07(SiCon *) { return later("siIncE17S07() not handled yet"); }
S16 siIncE17S09(SiCon *) { return later("siIncE17S09() not handled yet"); }
S16 siIncE18S00(SiCon *) { return later("siIncE18S00() not handled yet"); }
S16 siIncE18S01(SiCon *) { return later("siIncE18S01() not handled yet"); }
S16 siIncE18S09(SiCon *) { return later("siIncE18S09() not handled yet"); }
S16 siIncE19S05(SiCon *) { return later("siIncE19S05() not handled yet"); }
S16 siIncE20S01(SiCon *) { return later("siIncE20S01() not handled yet"); }
S16 siIncE21S04(SiCon *) { return later("siIncE21S04() not handled yet"); }
S16 siIncE21S05(SiCon *) { return later("siIncE21S05() not handled yet"); }
S16 siIncE22SND(SiCon *) { return later("siIncE22SND() not handled yet"); }
S16 siIncE23S00(SiCon *) { return later("siIncE23S00() not handled yet"); }
// Four handlers share E27 here. The outgoing list has E27 with S01, S06 and SND, so the two
// machines cannot be matched entry by entry.
S16 siIncE27S01(SiCon *) { return later("siIncE27S01() not handled yet"); }
S16 siIncE27S03(SiCon *) { return later("siIncE27S03() not handled yet"); }
S16 siIncE27S04(SiCon *) { return later("siIncE27S04() not handled yet"); }
S16 siIncE27S07(SiCon *) { return later("siIncE27S07() not handled yet"); }
S16 siIncE28S07(SiCon *) { return later("siIncE28S07() not handled yet"); }
S16 siIncE29S00(SiCon *) { return later("siIncE29S00() not handled yet"); }
S16 siIncE29S08(SiCon *) { return later("siIncE29S08() not handled yet"); }
S16 siIncE30SND(SiCon *) { return later("siIncE30SND() not handled yet"); }
S16 siIncE31S04(SiCon *) { return later("siIncE31S04() not handled yet"); }
S16 siIncE31S05(SiCon *) { return later("siIncE31S05() not handled yet"); }
S16 siIncE32S05(SiCon *) { return later("siIncE32S05() not handled yet"); }
S16 siIncE33SND(SiCon *) { return later("siIncE33SND() not handled yet"); }
S16 siIncE34SND(SiCon *) { return later("siIncE34SND() not handled yet"); }
S16 siIncE35S00(SiCon *) { return later("siIncE35S00() not handled yet"); }
S16 siIncE35SND(SiCon *) { return later("siIncE35SND() not handled yet"); }
// These do not read con->resDir. siConResetLeg would take the value and zero it, whereas after one
// of these stubs a value set there stays in place.
S16 siIncE36S00(SiCon *) { return later("siIncE36S00() not handled yet"); }
S16 siIncE36S06(SiCon *) { return later("siIncE36S06() not handled yet"); }
S16 siIncE36S08(SiCon *) { return later("siIncE36S08() not handled yet"); }
S16 siIncE36SND(SiCon *) { return later("siIncE36SND() not handled yet"); }
// The outgoing machine's handlers start here. Many repeat an E and S pair from above, so the siOut
// or siInc prefix in the text is what tells the two machines apart in the log.
S16 siOutE02S04(SiCon *) { return later("siOutE02S04() not handled yet"); }
S16 siOutE03S04(SiCon *) { return later("siOutE03S04() not handled yet"); }
S16 siOutE04S04(SiCon *) { return later("siOutE04S04() not handled yet"); }
S16 siOutE05S03(SiCon *) { return later("siOutE05S03() not handled yet"); }
S16 siOutE06SND(SiCon *) { return later("siOutE06SND() not handled yet"); }
S16 siOutE10SND(SiCon *) { return later("siOutE10SND() not handled yet"); }
S16 siOutE11SND(SiCon *) { return later("siOutE11SND() not handled yet"); }
S16 siOutE12SND(SiCon *) { return later("siOutE12SND() not handled yet"); }
S16 siOutE14SND(SiCon *) { return later("siOutE14SND() not handled yet"); }
S16 siOutE15SND(SiCon *) { return later("siOutE15SND() not handled yet"); }
S16 siOutE16S09(SiCon *) { return later("siOutE16S09() not handled yet"); }
S16 siOutE16SND(SiCon *) { return later("siOutE16SND() not handled yet"); }
// The outgoing E17 set is S06, S07, S09 and S10, against S00, S07 and S09 for the incoming one.
// Copying one list to the other would lose or invent entries.
S16 siOutE17S06(SiCon *) { return later("siOutE17S06() not handled yet"); }
S16 siOutE17S07(SiCon *) { return later("siOutE17S07() not handled yet"); }
S16 siOutE17S09(SiCon *) { return later("siOutE17S09() not handled yet"); }
S16 siOutE17S10(SiCon *) { return later("siOutE17S10() not handled yet"); }
S16 siOutE18S01(SiCon *) { return later("siOutE18S01() not handled yet"); }
S16 siOutE18S04(SiCon *) { return later("siOutE18S04() not handled yet"); }
S16 siOutE18S08(SiCon *) { return later("siOutE18S08() not handled yet"); }
S16 siOutE18S09(SiCon *) { return later("siOutE18S09() not handled yet"); }
S16 siOutE18S10(SiCon *) { return later("siOutE18S10() not handled yet"); }
S16 siOutE18SND(SiCon *) { return later("siOutE18SND() not handled yet"); }
S16 siOutE19S05(SiCon *) { return later("siOutE19S05() not handled yet"); }
S16 siOutE21S04(SiCon *) { return later("siOutE21S04() not handled yet"); }
S16 siOutE21S05(SiCon *) { return later("siOutE21S05() not handled yet"); }
S16 siOutE22SND(SiCon *) { return later("siOutE22SND() not handled yet"); }
// E24 and E25 appear for the outgoing machine alone, as does E37 at the end of the list.
S16 siOutE24S09(SiCon *) { return later("siOutE24S09() not handled yet"); }
S16 siOutE25S10(SiCon *) { return later("siOutE25S10() not handled yet"); }
// Timers that were running before the event keep running, and neither the far end nor the user
// hears of it, since later() sends nothing.
S16 siOutE27S01(SiCon *) { return later("siOutE27S01() not handled yet"); }
S16 siOutE27S06(SiCon *) { return later("siOutE27S06() not handled yet"); }
S16 siOutE27SND(SiCon *) { return later("siOutE27SND() not handled yet"); }
S16 siOutE28S07(SiCon *) { return later("siOutE28S07() not handled yet"); }
S16 siOutE28S09(SiCon *) { return later("siOutE28S09() not handled yet"); }
S16 siOutE28S10(SiCon *) { return later("siOutE28S10() not handled yet"); }
S16 siOutE29S00(SiCon *) { return later("siOutE29S00() not handled yet"); }
S16 siOutE29S06(SiCon *) { return later("siOutE29S06() not handled yet"); }
S16 siOutE29S08(SiCon *) { return later("siOutE29S08() not handled yet"); }
S16 siOutE30SND(SiCon *) { return later("siOutE30SND() not handled yet"); }
S16 siOutE31S04(SiCon *) { return later("siOutE31S04() not handled yet"); }
S16 siOutE31S05(SiCon *) { return later("siOutE31S05() not handled yet"); }
S16 siOutE32S05(SiCon *) { return later("siOutE32S05() not handled yet"); }
S16 siOutE33SND(SiCon *) { return later("siOutE33SND() not handled yet"); }
S16 siOutE34SND(SiCon *) { return later("siOutE34SND() not handled yet"); }
S16 siOutE35S00(SiCon *) { return later("siOutE35S00() not handled yet"); }
S16 siOutE35S01(SiCon *) { return later("siOutE35S01() not handled yet"); }
S16 siOutE35S09(SiCon *) { return later("siOutE35S09() not handled yet"); }
// As with the incoming E36 handlers, the leg keeps its state, its timers and con->resDir.
S16 siOutE36S00(SiCon *) { return later("siOutE36S00() not handled yet"); }
S16 siOutE36S06(SiCon *) { return later("siOutE36S06() not handled yet"); }
S16 siOutE36S08(SiCon *) { return later("siOutE36S08() not handled yet"); }
S16 siOutE36SND(SiCon *) { return later("siOutE36SND() not handled yet"); }
S16 siOutE37SND(SiCon *) { return later("siOutE37SND() not handled yet"); }
