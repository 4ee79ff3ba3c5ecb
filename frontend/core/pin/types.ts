export interface UserProfile {
  name: string;
  title: string;
  email: string;
  avatar: string | null;
  isPinEnabled: boolean;
}

/** Detail of "zorva-request-pin". */
export interface PinRequest {
  title?: string;
  actionDescription: string;
  warningText?: string;
  onVerified: () => unknown;
  onCancel?: () => void;
}
