// The MCC model's units to the board's capture and its path faults on the fault socket.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* After the models and the line connections: installs the capture tap and the "mcc" faults. */
void plat_mcc_line_start(void);
void plat_mcc_line_stop(void);

#ifdef __cplusplus
}
#endif
