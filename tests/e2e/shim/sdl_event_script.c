/* Preloaded into loader_linux under qemu-arm: once the loader shows the cursor, each event
   pump (a run of SDL_PollEvent calls up to the one that finds the queue empty) first gets the
   next line of the script N7Q_SDL_EVENTS names, pushed through SDL_PushEvent. A line holds
   words: k<sym>d / k<sym>u (key down / up), c<char> (a key down carrying a character and no
   symbol), m<x>,<y> (motion), b<button>d<x>,<y> / b<button>u<x>,<y> (mouse button), q (the
   window closed), or "-" for nothing. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* script;
static int started, pump_start = 1;

static void PushLine(void) {
  char text[512];
  if (!script || !fgets(text, sizeof text, script)) return;
  for (char* word = strtok(text, " \n"); word; word = strtok(NULL, " \n")) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    int a = 0, b = 0, c = 0;
    char kind = 0;
    if (strcmp(word, "q") == 0) {
      e.type = SDL_QUIT;
    } else if (sscanf(word, "k%d%c", &a, &kind) == 2) {
      e.type = kind == 'd' ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.keysym.sym = (SDLKey)a;
    } else if (sscanf(word, "c%d", &a) == 1) {
      e.type = SDL_KEYDOWN;
      e.key.keysym.unicode = (Uint16)a;
    } else if (sscanf(word, "m%d,%d", &a, &b) == 2) {
      e.type = SDL_MOUSEMOTION;
      e.motion.x = (Uint16)a;
      e.motion.y = (Uint16)b;
    } else if (sscanf(word, "b%d%c%d,%d", &a, &kind, &b, &c) == 4) {
      e.type = kind == 'd' ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = (Uint8)a;
      e.button.x = (Uint16)b;
      e.button.y = (Uint16)c;
    } else {
      continue;
    }
    SDL_PushEvent(&e);
  }
}

int SDL_ShowCursor(int toggle) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "SDL_ShowCursor");
  if (toggle == SDL_ENABLE && !started) {
    started = 1;
    const char* path = getenv("N7Q_SDL_EVENTS");
    script = path ? fopen(path, "r") : NULL;
  }
  return real(toggle);
}

int SDL_PollEvent(SDL_Event* event) {
  static int (*real)(SDL_Event*);
  if (!real) real = (int (*)(SDL_Event*))dlsym(RTLD_NEXT, "SDL_PollEvent");
  if (started && pump_start) PushLine();
  pump_start = 0;
  int got = real(event);
  if (!got) pump_start = 1;
  return got;
}
