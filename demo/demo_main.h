/* demo_main.h - the demonstration program's main, for whatever starts it: the DOS start-up
 * code, or the hosted launcher that runs it on the virtual PC. */
#ifndef KVT_DEMO_DEMO_MAIN_H
#define KVT_DEMO_DEMO_MAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the title, plays the embedded tune until a key is pressed, prints the closing text,
 * stops the tune and exits with code 0 through host_exit. Does not return. */
void demo_main(void);

#ifdef __cplusplus
}
#endif

#endif
