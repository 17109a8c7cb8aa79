// Entries of the board manager "$manager" (host channel 0) and the information server "$info"
// (host channel 241).
#pragma once

#define MGR_TASK_NAME "$manager"
#define MGR_TASK_PRIORITY 24u
#define INFO_TASK_NAME "$info"
#define INFO_TASK_PRIORITY 29u

#ifdef __cplusplus
extern "C" {
#endif

void tsk_mgr(void);
void tsk_info(void);

#ifdef __cplusplus
}
#endif
