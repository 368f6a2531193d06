/**
 * The customer-facing window's page. It reads nothing and calls nothing: everything
 * it will show reaches it from the cashier screen in the main window.
 */
export function CustomerDisplayView() {
  return (
    <main className="boot" dir="rtl" data-view="customer-display">
      <h1 className="boot__title">كويلوري للأعمال التجارية</h1>
      <p className="boot__lead">أهلاً بكم! يسعدنا خدمتكم.</p>
    </main>
  );
}
