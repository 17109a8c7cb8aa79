// The switch layer's end points and connection operations: every end point is checked and
// converted to the TSI's internal numbering before its entry point runs; an array operation
// stops at its first failing entry, the entries before it stay done.
#include "swi.h"

#include "rko/klog.h"

namespace {

// The TSI's own entry points.
UINT32 tsi_connect(const SWI_TERMINUS *in, const SWI_TERMINUS *out) { return swi_make_connection(*in, *out); }
// These adapters give the TSI's functions the table's signatures: the table passes end points by
// pointer, the functions take them by value.
UINT32 tsi_disable(const SWI_TERMINUS *out) { return swi_disable_output(*out); }
UINT32 tsi_pattern(UINT8 p, const SWI_TERMINUS *out) { return swi_send_pattern(p, *out); }
UINT32 tsi_sample(const SWI_TERMINUS *in, UINT8 *d) { return swi_sample_input(*in, d); }
UINT32 tsi_state(const SWI_TERMINUS *out, UINT32 *mode, UINT8 *pattern, SWI_TERMINUS *in)
{
    return swi_get_output_state(*out, mode, pattern, in);
}
void tsi_enable() { swi_enable_switch(); }
void tsi_disable_sw() { swi_disable_switch(); }
UINT32 tsi_status(SWIX_QUERY_SWITCH_ARGS *a) { return swi_XGet_status(a, sizeof *a); }
UINT32 tsi_clock(const SWI_CLOCK_ARGS *a)
{
    // The TSI's function takes a pointer to a writable record, so it gets a local copy and the
    // caller's const record cannot change. The netref and local-stream adapters do the same.
    SWI_CLOCK_ARGS c = *a;
    return swi_config_board_clock(&c);
}
UINT32 tsi_netref(const SWI_NETREF_CLOCK_ARGS *a)
{
    SWI_NETREF_CLOCK_ARGS c = *a;
    return swi_config_netref_clock(&c);
}
UINT32 tsi_local_stream(const SWI_LOCALSTREAM_ARGS *a, const void *b, UINT32 size)
{
    SWI_LOCALSTREAM_ARGS c = *a;
    // Only the argument record is copied; the data buffer is passed on as the caller's own memory
    // with its const removed.
    return swi_config_local_stream(&c, const_cast<void *>(b), size);
}

// The initializers are positional and must follow the field order of SWI_TSI_OPS. Neighbours with
// equal signatures, such as enable and disable, could be swapped without a compile error.
const SWI_TSI_OPS kTsi = {tsi_connect, tsi_disable, tsi_pattern, tsi_sample, tsi_state,
                          tsi_enable, tsi_disable_sw, swi_reset_switch, tsi_status, tsi_clock,
                          swi_get_board_clock, tsi_netref, tsi_local_stream, swi_disable_all};

// Never null: it starts at the TSI's own table, and swi_tsi_install replaces a null argument with
// that table. An installed table is not copied, so it must outlive its use; single entries in it
// may be null.
const SWI_TSI_OPS *g_ops = &kTsi;

const SWI_TSI_OPS *ops() { return g_ops; }

} // namespace

extern "C" void swi_tsi_install(const SWI_TSI_OPS *table) { g_ops = table ? table : &kTsi; }
const SWI_TSI_OPS *swi_tsi_ops(void) { return g_ops; }

// Works in place on a copy, so the caller's end point is unchanged, but raw is written even when
// the check fails and is meaningful only on status 0.
extern "C" UINT32 swi_verify_terminus(const SWI_TERMINUS *terminus, SWI_TERMINUS *raw)
{
    *raw = *terminus;
    // A raw end point is already internal: no conversion here; the TSI checks its range before
    // it writes anything.
    if (raw->stream & SWI_RAW_STREAM) {
        // Removing the flag leaves the internal stream number: 0x85 becomes 5. Bus and time slot
        // pass through as given.
        raw->stream &= ~SWI_RAW_STREAM;
        return 0;
    }
    // H.100 numbers need only a range check, streams 0..31 and slots 0..127, and go on unchanged.
    if (raw->bus == 0) {
        if (raw->stream >= SWI_H100_STREAMS) {
            rko_log("swi_verify_terminus", "MVIP stream %u > %u", raw->stream, SWI_H100_STREAMS - 1);
            return SWI_ERR_STREAM;
        }
        if (raw->timeslot >= SWI_SLOTS) {
            rko_log("swi_verify_terminus", "INVALID_TIMESLOT (%u>%u)", raw->timeslot, SWI_SLOTS - 1);
            return SWI_ERR_TIMESLOT;
        }
        return 0;
    }
    // Local streams are renumbered: hwstream converts raw in place, and its status is returned as
    // it is.
    if (raw->bus == 1) {
        UINT32 st = hwstream_terminus_2internal(raw);
        if (st != 0)
            rko_log("swi_verify_terminus", "LOCAL result=0x%08X from hwstream_terminus_2internal", st);
        return st;
    }
    rko_log("swi_verify_terminus", "INVALID BUS [%u]", raw->bus);
    return SWI_ERR_BUS;
}

// The reverse of swi_verify_terminus for end points the TSI reports. Only the local bus is
// renumbered, and the raw flag is not put back, so a query made with a raw end point still gets
// its source in external numbering.
extern "C" UINT32 swi_generate_terminus(const SWI_TERMINUS *raw, SWI_TERMINUS *terminus)
{
    *terminus = *raw;
    return terminus->bus == 1 ? hwstream_terminus_2external(terminus) : 0;
}

namespace {

// Adds a log line naming the operation and which end was bad, after swi_verify_terminus has logged
// the reason.
UINT32 check(const char *op, const char *what, const SWI_TERMINUS *t, SWI_TERMINUS *raw)
{
    UINT32 st = swi_verify_terminus(t, raw);
    if (st != 0)
        rko_log(op, "%s bad [result=0x%08X]", what, st);
    return st;
}

// Both ends of an entry are verified, output first, before that entry is connected, so a bad end
// point never leads to a connection. Later entries are not checked in advance: if entry 2 of 4 is
// bad, 0 and 1 stay connected and 3 is not looked at. A count of 0 succeeds.
UINT32 connect(const char *op, const SWI_TERMINUS *input, const SWI_TERMINUS *output,
               UINT32 count, bool framed)
{
    for (UINT32 i = 0; i < count; i++) {
        SWI_TERMINUS in, out;
        UINT32 st = check(op, "output", &output[i], &out);
        if (st == 0)
            st = check(op, "input", &input[i], &in);
        // The table has no framed entry, so framed connections go straight to the TSI's function.
        if (st == 0)
            st = framed ? swi_make_framed_connection(in, out)
                 : ops()->make_connection ? ops()->make_connection(&in, &out)
                                          : SWI_ERR_UNSUPPORTED;
        if (st != 0)
            return st;
    }
    return 0;
}

} // namespace

extern "C" UINT32 swiMakeConnection(SWIHD, const SWI_TERMINUS *input, const SWI_TERMINUS *output,
                                    UINT32 count)
{
    return connect("swiMakeConnection", input, output, count, false);
}

extern "C" UINT32 swiMakeFramedConnection(SWIHD, const SWI_TERMINUS *input,
                                          const SWI_TERMINUS *output, UINT32 count)
{
    return connect("swiMakeFramedConnection", input, output, count, true);
}

extern "C" UINT32 swiDisableOutput(SWIHD, const SWI_TERMINUS *output, UINT32 count)
{
    for (UINT32 i = 0; i < count; i++) {
        SWI_TERMINUS out;
        UINT32 st = check("swiDisableOutput", "output", &output[i], &out);
        if (st == 0)
            st = ops() && ops()->disable_output ? ops()->disable_output(&out) : SWI_ERR_UNSUPPORTED;
        if (st != 0)
            return st;
    }
    return 0;
}

// Pattern and output arrays run in parallel, one byte for each output, so both must hold count
// entries.
extern "C" UINT32 swiSendPattern(SWIHD, const UINT8 *pattern, const SWI_TERMINUS *output,
                                 UINT32 count)
{
    for (UINT32 i = 0; i < count; i++) {
        SWI_TERMINUS out;
        UINT32 st = check("swiSendPattern", "output", &output[i], &out);
        if (st == 0)
            st = ops() && ops()->send_pattern ? ops()->send_pattern(pattern[i], &out)
                                              : SWI_ERR_UNSUPPORTED;
        if (st != 0)
            return st;
    }
    return 0;
}

// After a failure at entry i, the data bytes beyond i are left untouched, so the caller must not
// read them.
extern "C" UINT32 swiSampleInput(SWIHD, const SWI_TERMINUS *input, UINT8 *data, UINT32 count)
{
    for (UINT32 i = 0; i < count; i++) {
        SWI_TERMINUS in;
        UINT32 st = check("swiSampleInput", "input", &input[i], &in);
        if (st == 0)
            st = ops() && ops()->sample_input ? ops()->sample_input(&in, &data[i])
                                              : SWI_ERR_UNSUPPORTED;
        if (st != 0)
            return st;
    }
    return 0;
}

extern "C" UINT32 swiGetOutputState(SWIHD, const SWI_TERMINUS *output, UINT32 *mode,
                                    UINT8 *pattern, SWI_TERMINUS *input, UINT32 count)
{
    for (UINT32 i = 0; i < count; i++) {
        // The source starts zeroed so that, if the entry point leaves it unwritten, the conversion
        // below works on bus 0, stream 0, slot 0 and not on indeterminate values.
        SWI_TERMINUS out, in = {};
        UINT32 st = check("swiGetOutputState", "output", &output[i], &out);
        if (st == 0)
            st = ops() && ops()->get_output_state
                     ? ops()->get_output_state(&out, &mode[i], &pattern[i], &in)
                     : SWI_ERR_UNSUPPORTED;
        // The source comes back in internal numbering and is converted for the caller. If that
        // fails, mode[i] and pattern[i] may already be filled although the call returns an error.
        if (st == 0)
            st = swi_generate_terminus(&in, &input[i]);
        if (st != 0)
            return st;
    }
    return 0;
}
