// The IP part's share of a kernel image.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the IP part (rko_ip_part_install) and the PHY rows' start-up. */
void rko_ip_compose(void);

#ifdef __cplusplus
}
#endif
