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
