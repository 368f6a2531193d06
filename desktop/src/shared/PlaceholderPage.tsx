import type { ReactNode } from "react";

export interface PlaceholderPageProps {
  /** Which view this stands in for; lets tests and styles tell the pages apart. */
  view: string;
  title: string;
  children?: ReactNode;
}

/** A page of the workstation whose content is still being built: its title and a note. */
export function PlaceholderPage({ view, title, children }: PlaceholderPageProps) {
  return (
    <section className="workstation__content" data-view={view} aria-label={title}>
      <h2 style={{ margin: 0, fontSize: "1.25rem" }}>{title}</h2>
      <p style={{ margin: 0, color: "var(--ql-ink-muted)" }}>هذه الشاشة قيد الإعداد في هذا الإصدار.</p>
      {children}
    </section>
  );
}
