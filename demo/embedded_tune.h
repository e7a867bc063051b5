/* embedded_tune.h - the COPPER LANTERN tune as a KVT module image in the program's data.
 *
 * The array is generated at build time from demo/tune/copper_lantern.txt. It is writable and
 * 4-byte aligned: player_init decodes its delta-encoded samples in place. */
#ifndef KVT_DEMO_EMBEDDED_TUNE_H
#define KVT_DEMO_EMBEDDED_TUNE_H

#include <stdint.h>

#define COPPER_LANTERN_IMAGE_SIZE 23483u

#ifdef __cplusplus
extern "C" {
#endif

extern uint8_t copper_lantern_image[COPPER_LANTERN_IMAGE_SIZE];

#ifdef __cplusplus
}
#endif

#endif
