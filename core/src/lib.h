/* The C boundary between the host adapter and the core. Token records use
 * the layout of qm::Token: kind, flag, text_begin, text_len, span, end.
 * Input records carry `end` as the index one past their subtree; their span
 * field is ignored, since a record's index is its span handle. An output
 * record's span is an input index, 0xFFFFFFFF for the call site, 0xFFFFFFFE
 * for the mixed site, or 0x80000000 | k for the mixed site's resolution at
 * input record k's location; inputs have fewer than 0x80000000 records.
 *
 * The adapter sends a literal's text only inside bracket groups (the
 * attributes, where the core reads doc strings and messages); a literal
 * anywhere else arrives with an empty text, which spares the adapter a
 * conversion per literal. The core must not read a literal's text outside
 * brackets: it copies such literals by index. */
#ifndef QUILLMARK_LIB_H
#define QUILLMARK_LIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QmRecord {
  uint8_t kind;
  uint8_t flag;
  uint32_t text_begin;
  uint32_t text_len;
  uint32_t span;
  uint32_t end;
} QmRecord;

/* Owned by the core; released with qm_output_free. Exactly one of the token
 * array (possibly empty) or the abort message is meaningful: the message
 * when abort_message is not null. */
typedef struct QmOutput {
  const QmRecord* tokens;
  size_t len;
  const char* text;
  size_t text_len;
  const char* abort_message;
  size_t abort_len;
} QmOutput;

/* Runs the derive. Never throws and never returns null. */
QmOutput* qm_derive(const QmRecord* tokens, size_t len, const char* text, size_t text_len);
void qm_output_free(QmOutput* output);

#ifdef __cplusplus
}
#endif

#endif
