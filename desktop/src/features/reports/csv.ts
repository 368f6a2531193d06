/** The byte-order mark that lets spreadsheet programs read the file as UTF-8. */
const BOM = "\uFEFF";

export const CSV_MIME_TYPE = "text/csv;charset=utf-8;";

/** Every cell in double quotes with inner quotes doubled; rows joined by LF, no final line end. */
export function csvText(rows: readonly (readonly string[])[]): string {
  return BOM + rows.map((row) => row.map((cell) => `"${cell.replaceAll('"', '""')}"`).join(",")).join("\n");
}

/**
 * Hands the rows to the web engine as a download named `fileName`: a Blob, an object
 * URL and a temporary link clicked and removed within the same call.
 */
export function exportCsv(fileName: string, rows: readonly (readonly string[])[]): void {
  const blob = new Blob([csvText(rows)], { type: CSV_MIME_TYPE });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  document.body.removeChild(link);
  URL.revokeObjectURL(url);
}
