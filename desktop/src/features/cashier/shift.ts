// The shift belongs to the till, below the views; the cashier screen reads it from there.
export * from "../../app/pos-session/shift";
