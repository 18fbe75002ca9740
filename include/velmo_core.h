/*
 * velmo_core: plan-geometry analysis and model-file reading for building-model hosts.
 *
 * Conventions shared by every export:
 * - Lengths and coordinates are in feet, areas in square feet, angles in radians.
 * - Text exports take one NUL-terminated UTF-8 JSON text (read only during the call; nothing past
 *   its first NUL is read) and return a newly allocated NUL-terminated UTF-8 JSON text that the
 *   caller owns, or NULL on a malformed request or an internal failure. Release every returned
 *   text exactly once with any of the release names below; releasing NULL does nothing.
 * - Raw-array exports read caller-owned arrays and write into caller-owned buffers; nothing is
 *   handed over for release.
 * - The library keeps no state between calls; calls from several threads may run at once.
 * - Nothing is thrown across this boundary. An internal failure writes one report (thread,
 *   source location, message) to standard error; with VELMO_BACKTRACE=1 in the environment the
 *   report adds a stack trace.
 */
#ifndef VELMO_CORE_H
#define VELMO_CORE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VELMO_API __declspec(dllexport)
#else
#define VELMO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Releasing returned texts ---------------------------------------------------------------
 * One function under four names: any of them releases the text of any text export. */

/* Releases a text returned by a text export; NULL does nothing. */
VELMO_API void velmo_floor_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_wall_finish_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_changes_free(char *text);
/* Same function as velmo_floor_free. */
VELMO_API void velmo_element_workbook_free(char *text);

/* ---- Floor framing and finish layout --------------------------------------------------------- */

/* Lays out floor panels. In: JSON {"groups":[{"elevation":ft,"beams":[polygon...],
 * "columns":[polygon...],"uncertain":[rectangle...]}...],"existing":[polygon...],
 * "uncertain_floors":[rectangle...],"short":ft} (any record may also be the array of its fields in
 * this order); a polygon is a list of rings of [x,y] points in any direction, open or closed, its
 * largest ring the outline; a rectangle is [min x,min y,max x,max y]. Per group, the beams and the
 * columns touching them merge into framing outlines and every enclosed bay becomes a panel.
 * Out: JSON {"framing":[[ring...]...],"panels":[{"elevation","rings","area","status"}...]}, rings
 * open, outline first and counter-clockwise from its least point, holes clockwise; area in sq ft;
 * status "ready", "conflict" (overlaps another panel of any group and elevation, meets an
 * uncertain floor, or is only partly covered by existing floors), "existing" (covered by existing
 * floors), "invalid" (an edge no longer than "short") or "unsupported" (meets its group's
 * "uncertain" rectangles); panels sorted by their least outline point, x first. NULL on a
 * malformed request, a polygon without rings, a column without points, or a beam without points
 * that a column is tested against. Free with velmo_floor_free. */
VELMO_API char *velmo_floor_scan(const char *request_json);

/* Groups beams into levels by elevation and lists, per level, the columns that cut it and the
 * unsupported segments at its height. In: JSON {"beams":[[elevation,[polygon...]]...],
 * "columns":[null | [x0,y0,z0,x1,y1,z1]...],"unsupported":[[x0,y0,z0,x1,y1,z1]...],
 * "elevation_tolerance":ft,"epsilon":ft} (or the same five fields as an array). Out: JSON list of
 * {"elevation","beams","cuts":[[index,z,[x0,y0,x1,y1]]...],"uncertain":[[x0,y0,x1,y1]...]};
 * NULL on a malformed request. Free with velmo_floor_free. */
VELMO_API char *velmo_floor_framing_plan(const char *request_json);

/* ---- Beam and column recognition -------------------------------------------------------------
 * Raw-array exports. Drawn plan geometry comes as a geometry stream: `stream_len` doubles (not
 * records, not bytes) holding records laid end to end, each [kind, count, count values]:
 *   kind 1 line      6 values x0, y0, z0, x1, y1, z1
 *   kind 2 polyline  3 values x, y, z per point, in order
 *   kind 3 arc       6 values cx, cy, cz, radius, start, sweep
 *   kind 4 excluded  6 values x0, y0, z0, x1, y1, z1: a line returned as it stands, rejected
 * Kind and count are truncated toward zero (a negative or NaN count reads as 0). A record with a
 * value that is not finite or exceeds 1e12 in magnitude, or whose kind or count an export does
 * not take, is skipped; a count running past the end of the stream ends the reading, and what
 * was read before stands. A stream of fewer than two doubles is empty and its pointer unread.
 * Record results are computed whole; they are copied to `out` only when 1 <= n <= capacity
 * (counted in records) and n is returned either way, so a caller can pass capacity 0, read n and
 * call again with room for n records. Nothing else is ever written to `out`. The caller owns
 * every buffer; these exports allocate nothing for it. They have no failure result: bad records
 * are skipped, and only an internal failure (memory exhausted, say) gives 0, writing nothing. */

/* Recognises beams in a stream of lines (count 6), polylines (a multiple of 3 values, at least
 * two points) and excluded lines; arcs are skipped. A beam is a closed rectangle (a closed
 * polyline of four corners, or four lines closing a loop) or a pair of parallel lines over the
 * same stretch, with a plan width in [min_width, max_width] and a plan length above min_length
 * (feet). Every other line comes back as a record of itself. Writes 8 doubles per record:
 * x0, y0, z0, x1, y1, z1 (the beam's axis, or the line), width (0.0 for a single line), status
 * (0.0 beam, 1.0 unpaired line, 2.0 line with several possible partners, 3.0 rejected: sloped,
 * short, excluded, a closed loop that is no rectangle, a rectangle outside the width limits),
 * sorted ascending by all eight fields. Returns the record count; 0 when nothing is found. */
VELMO_API size_t velmo_beam_detect(const double *stream, size_t stream_len, double min_width,
                                   double max_width, double min_length, double *out,
                                   size_t out_capacity);

/* ---- Model change comparison ----------------------------------------------------------------- */

/* Compares two states of a model element by element. In: JSON {"action":"compare","before":[...],
 * "after":[...]} (members in any order, or the array ["compare",before,after]); each list holds
 * elements {"uid","id","cat","kind","meta":{key:text},"lengths":{name:ft},"angles":{name:rad},
 * "position":[x,y,z]|null,"frame":rad,"profiles":[{"closed":bool,"points":[[x,y,z]...]}]|null,
 * "bounds":[6 numbers]|null,"mesh":[[x,y,z]...]} or the same twelve fields as an array; position,
 * profiles and bounds may be left out. Out: JSON {"rows":[...],"unavailable":n}: one row per added,
 * modified or deleted uid ("Added" and "Modified" rows by uid, then "Deleted" rows by uid) with
 * its field changes in millimetres and degrees; n counts the matched pairs that lack profiles.
 * The action "scene" (lists of {"uid","status","mesh","bounds"}) is read but not served yet and
 * gives NULL. NULL on a malformed request, including one nesting deeper than 127 levels anywhere.
 * Free with velmo_changes_free. */
VELMO_API char *velmo_changes_request(const char *request_json);

/* ---- Model file readers --------------------------------------------------------------------- */

/* Imports element types from an .xlsx workbook with the sheets "Columns", "Beams", "Floors",
 * "Walls" and "Ceilings" (headers in row 1, one type per row below, dimensions in millimetres
 * as typed). In: a JSON string holding the file's path (UTF-8; escape each reverse solidus). The
 * file is read once (at most 10 MB, 64 MB expanded, 10000 rows in all) and closed at once; other
 * programs may keep it open. Out: JSON {"sheets":[{"error":null|message,"name":sheet,
 * "rows":[{"dimensions":[mm|null...],"issues":[message...],"name":type,"number":row}...]}...]}
 * for the sheets present, or {"error":message} for a bad argument (also NULL) or a file that
 * cannot be imported. NULL only after an internal failure. Free with
 * velmo_element_workbook_free. */
VELMO_API char *velmo_element_workbook(const char *request_json);

#ifdef __cplusplus
}
#endif

#endif /* VELMO_CORE_H */
