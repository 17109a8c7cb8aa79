/*
 * The host channels of the board's servers: the one list both ends use. A channel is the
 * demultiplexing value of a host-link message; each server listens on its own.
 */
#ifndef QZ_CHANNELS_H
#define QZ_CHANNELS_H

#define QZCHAN_MANAGER 0u    /* "$manager": flash, identity records, LEDs, NMI */
#define QZCHAN_CONSOLE 6u    /* "$console": command lines and their output */
#define QZCHAN_LOAD 7u       /* "$load": task-module downloads */
#define QZCHAN_ALARM 12u     /* "$log": alarms */
#define QZCHAN_INFO 241u     /* "$info": board identity and health */
#define QZCHAN_SNAPSHOT 248u /* the console's snapshot requests to the host's image server */
#define QZCHAN_PRINTF 251u   /* "$log": printf lines */
#define QZCHAN_TRACE 252u    /* "$log": traces */

#endif /* QZ_CHANNELS_H */
