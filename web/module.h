/* web/module.h: the exports of melodi.wasm, the web module, for the page that loads it.
 *
 * The module is the control's own code (the decoder, the track check, the MIDI image in its two
 * attempts, the speaker's voice) built for wasm32, so that a page shows what `melodi` gives:
 * the problems of `melodi check`, the file of `melodi midi`, the samples of `melodi render
 * --device speaker`. web/melodi.mjs loads it and reads these exports into typed arrays.
 *
 * Loading. A reactor module: instantiate it with no imports (it needs none), call
 * _initialize() once, then any export. It exports its memory as "memory". Memory that runs
 * out traps (an exception in the page); the module is then to be loaded again.
 *
 * Memory. Every pointer is an offset in that memory; every count and offset below is a 32-bit
 * word. A view made over memory.buffer is good until the next call into the module: a call
 * may grow the memory, which detaches the old buffer, and set_text replaces every result.
 *
 * Offsets in the text are UTF-16 code units, an editor's positions, whatever the UTF-8 bytes
 * were. The text is at most 65,535 bytes of UTF-8 (kTextMax), and ends at its first NUL if it
 * holds one, as the control reads its Text.
 *
 * Times are MIDI ticks, 96 to the quarter note, as in the MIDI image: a roll draws on them,
 * and a track's tempo map turns them into seconds (a change holds from its tick on, at
 * tempo_us microseconds per quarter note). A format-1 file plays every track at the first
 * track's tempo map. */
#ifndef MELODI_WEB_MODULE_H
#define MELODI_WEB_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The columns of one track, 27 words. A column holds note_count entries, one per note event in
 * the order of the text; key is the MIDI key that sounds (the record's pitch + 24 + the
 * transposition), -1 for a rest; length the written length (1, 2, 4, 8, 16, 32, 64, 12 or 24
 * for triplets); flags the bits tie 1, dot 2, double dot 4, staccato 8, legato 16, hold 32;
 * tempo in quarter notes per minute with the tempo change added; volume 0 to 100; measure the
 * measure number from 0; start the tick where the event begins; ticks the time it takes; sound
 * the ticks of it that sound (the rest is the silence of its articulation; 0 for a rest).
 * note_offset is the UTF-16 offset of the character that begins it. A track has up to 500 note
 * events (the 501st is refused with problem 500). */
typedef struct melodi_track {
  int32_t start;                 /* 0: UTF-16 offset of the track's first character */
  int32_t end;                   /* 1: UTF-16 offset of the '|' after it, or of the text's end */
  int32_t key;                   /* 2: key after the decode, semitones above C (-1 to 12) */
  int32_t time_sig_top;          /* 3: time signature after the decode */
  int32_t time_sig_bot;          /* 4 */
  int32_t hold;                  /* 5: hold amount: 0, 1, 2 or 4 */
  int32_t debug;                 /* 6: the decoder's debug switch, 0 or 1 */
  int32_t measure_count;         /* 7: measures the decode closed */
  int32_t problem_count;         /* 8 */
  const int32_t* problem_code;   /* 9: information codes, kInfo* of tune/tune.h (500 to 511) */
  const int32_t* problem_offset; /* 10: their UTF-16 offsets in the whole text */
  int32_t note_count;            /* 11 */
  const int32_t* note_offset;    /* 12 */
  const int32_t* note_key;       /* 13 */
  const int32_t* note_length;    /* 14 */
  const int32_t* note_flags;     /* 15 */
  const int32_t* note_tempo;     /* 16 */
  const int32_t* note_volume;    /* 17 */
  const int32_t* note_measure;   /* 18 */
  const int32_t* note_start;     /* 19 */
  const int32_t* note_ticks;     /* 20 */
  const int32_t* note_sound;     /* 21 */
  int32_t measure_start_count;   /* 22 */
  const int32_t* measure_start;  /* 23: tick of each measure's first note event */
  int32_t tempo_count;           /* 24: 0 but for the first track and the speaker's */
  const int32_t* tempo_tick;     /* 25: tick of each Set Tempo event, built as a first track */
  const int32_t* tempo_us;       /* 26: microseconds per quarter note from that tick on */
} melodi_track;

/* Text in. melodi_text_buffer: room for 65,535 bytes, where the page writes the UTF-8 text;
 * melodi_set_text then takes its first length bytes as the tune, as a new instance of the
 * control given it as Text takes it, and makes every result below. Returns what `melodi midi`
 * reports as Error: 0 (the image is made), 20003 (a track holds no notes: no image) or 20009
 * (the image fits in no 32 KB); -1 for a length outside 0 to 65,535, nothing changed. Before
 * the first text there is no track and no image, and the speaker refuses with 20003. */
uint8_t* melodi_text_buffer(void);
int32_t melodi_set_text(int32_t length);

/* Problems and roll. The tracks are those of the image, each decoded from the record the
 * track before left, as the image holds them; with no image, as it would hold them. Every
 * track has its problems and columns, also past a track without notes, where the control's
 * check stops. melodi_track_at: the columns of track index (0 for the first), null when there is
 * no such track. */
int32_t melodi_track_count(void);
const melodi_track* melodi_track_at(int32_t index);

/* What the MIDI file makes of the tracks that their notation does not show, as `melodi check`
 * notes it (view/tune_notes.h): the image over the control's limit, a later track's tempo (not
 * kept) and volume (every track's). melodi_remark_count: how many; melodi_remark_offset: remark
 * index's UTF-16 offset in the text (-1 for no such remark); melodi_remark_text: its text,
 * NUL-terminated (null for no such remark), good until the next melodi_set_text or
 * melodi_adjust. */
int32_t melodi_remark_count(void);
int32_t melodi_remark_offset(int32_t index);
const char* melodi_remark_text(int32_t index);

/* The piano roll of the tracks as an SVG document (view/roll_svg.h) in its pieces, which joined
 * in order are the document: the svg start tag, the rows and measure lines, each track's notes,
 * the problem marks, the end tag. melodi_roll_draw draws them and returns how many;
 * melodi_roll_part: piece index, NUL-terminated (null for no such piece), good until the next
 * call of melodi_roll_draw, melodi_set_text or melodi_adjust. */
int32_t melodi_roll_draw(void);
const char* melodi_roll_part(int32_t index);

/* The score of the text given last as a MusicXML document (view/score.h), written as the tune
 * stands, without the adjustments: note event N of track T has the id "tTnN", the first track's
 * measure I (the measure column's number) the id "mI". NUL-terminated, good until the next call
 * of melodi_score_draw or melodi_set_text. */
const char* melodi_score_draw(void);

/* The MIDI image: byte for byte the file `melodi midi` writes; size 0 when set_text did not
 * return 0. */
const uint8_t* melodi_midi_data(void);
int32_t melodi_midi_size(void);

/* Playback adjustments: a transposition in semitones (-96 to 96) and a tempo change in
 * quarter notes per minute (-255 to 255), applied with the tune's own TuneTranspose and
 * TuneChangeTempo to the image, the roll and the speaker, for this text and every later one
 * until changed. A track refuses a transposition that takes one of its notes out of the
 * speaker's range (driver notes 0 to 84) and a tempo change that takes one of its tempos out
 * of 32 to 255; a refused adjustment is left out for that text. melodi_adjust makes the
 * results again and returns melodi_refused(), or -1 for a value out of range (nothing changed);
 * melodi_refused: the adjustments the current text refuses, bits 1 (transposition) and 2 (tempo
 * change). */
int32_t melodi_adjust(int32_t semitones, int32_t tempo_change);
int32_t melodi_refused(void);

/* The speaker: the first track as Play decodes it afresh (its columns in melodi_speaker_track;
 * they differ from track 0's where the first track takes a setting that the tracks after it
 * leave, e.g. a key for shape notes), played on the speaker's voice. melodi_speaker_start(rate)
 * queues it for rate Hz (3,000 to 768,000): 0, the Error of Play (20003 when a track holds no
 * notes, 20002 when the speaker would not start), or -1 for a rate out of range.
 * melodi_speaker_render(frames) then renders the next frames samples (at most
 * melodi_speaker_chunk()) into melodi_speaker_samples(), mono floats from -1 to 1, and returns how
 * many: fewer only at the end, which comes after the speaker's two closing quarter rests, then 0.
 * At 48,000 Hz the samples are those `melodi render
 * --device speaker` writes, each written there as the 16-bit floor(x * 32768). */
const melodi_track* melodi_speaker_track(void);
int32_t melodi_speaker_start(int32_t rate);
int32_t melodi_speaker_chunk(void);
int32_t melodi_speaker_render(int32_t frames);
const float* melodi_speaker_samples(void);

/* The control's texts: ErrorMessage of an Error value (null for a value without one) and
 * InfoMessage of an information code ("Unknown error" for any other code), NUL-terminated. */
const char* melodi_error_text(int32_t error);
const char* melodi_info_text(int32_t code);

#ifdef __cplusplus
}
#endif

#endif
