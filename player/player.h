/* player.h - the player's public interface: seven entry points, callable from C.
 *
 * A program hands the player a KVT module image and a 16 KiB work area; the player uploads
 * the samples into the Gravis UltraSound and plays the song from the PC timer interrupt,
 * one card voice per channel. Without a card the song still advances, silently.
 *
 * Calling order: player_init first; player_play only after a player_init that gave 1 and not
 * again before player_stop; player_stop only after player_play; player_init not while the
 * song plays. player_set_volume and the getters at any time after player_init.
 */
#ifndef KVT_PLAYER_PLAYER_H
#define KVT_PLAYER_PLAYER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the work area that the caller supplies. */
#define PLAYER_WORK_AREA_SIZE 16384u

/* Option bit 31: bits 0..30 are the card's base port (0 = no card). Clear: the port comes
 * from the ULTRASND environment variable and bits 0..30 are ignored. */
#define PLAYER_OPTION_PORT_GIVEN 0x80000000u

/* Prepares the work area and the image and uploads the samples into the card.
 * options: see PLAYER_OPTION_PORT_GIVEN.
 * work_area: 16 KiB of writable memory, aligned for a pointer, reserved for the player until
 *   after player_stop.
 * max_timer_period: the longest interval between two timer interrupts, 1..65,536 counts.
 * image: the KVT image; it stays where it is until after player_stop and must be writable when
 *   its samples are delta-encoded (they are decoded in place).
 * Gives 1 when the image is accepted, 0 when its magic is not "KVT\0" (nothing is touched). */
uint32_t player_init(uint32_t options, void* work_area, uint32_t max_timer_period, void* image);

/* Starts the song at the given order position (at or beyond the order count: the restart
 * position) and installs the timer interrupt. */
void player_play(uint32_t start_order);

/* Removes the timer interrupt and silences the card. The work area keeps its content. */
void player_stop(void);

/* Sets the master volume, 0..64 (64 = full); larger values count as 64. */
void player_set_volume(uint8_t volume);

/* The parameter of the latest sync effect, 0 until the first one. */
uint8_t player_get_sync(void);

/* Low byte: the row now playing; high byte: its order position (each its low 8 bits). */
uint16_t player_get_position(void);

/* The running clock in timer counts (1,193,182 a second), wrapping at 2^32. */
uint32_t player_get_timer(void);

/* The IRQ 0 handler's body. The host's interrupt entry calls it with interrupts disabled; on
 * a hosted machine the machine calls it when it delivers IRQ 0 to the player's handler. */
void timer_interrupt(void);

#ifdef __cplusplus
}
#endif

#endif
