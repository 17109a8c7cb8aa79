// Between the DUART model's registers (duart.cpp) and its line backends (duart_line.cpp).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

struct DuartState;
struct DuartLine;

DuartState *duart_create(void);
void duart_free(DuartState *s);
struct PLAT_DEV;
const PLAT_DEV *duart_dev(DuartState *s);
/* Connects UART 0 to a line (NULL: disconnected). */
void duart_connect(DuartState *s, DuartLine *line);
/* Puts received bytes into UART 0's receive FIFO; answers how many fitted. Any thread. */
size_t duart_rx_push(DuartState *s, const uint8_t *bytes, size_t n);
/* Blocks until UART 0's receive FIFO has room, or timeout_ms passes. */
void duart_rx_wait_room(DuartState *s, int timeout_ms);

/* Opens the line a "serial" setting names; NULL with *err set when it cannot. The reader
 * thread starts at duart_line_start. */
DuartLine *duart_line_open(const std::string &where, std::string *err);
void duart_line_start(DuartLine *line, DuartState *s);
void duart_line_close(DuartLine *line);
/* One byte sent by the UART. */
void duart_line_write(DuartLine *line, uint8_t byte);
